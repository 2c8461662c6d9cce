#include "forms/uAbout.h"
#include "ui_uAbout.h"
#include <QFont>
#include <QPalette>

// The picture lives in the core library's resources; a static library needs them pulled in.
static void initAboutResources()
{
    Q_INIT_RESOURCE(about);
}

QPointer<TfrmAbout> frmAbout;

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent), ui(nullptr)
{
    initAboutResources();
    ui = new Ui::TfrmAbout;
    ui->setupUi(this);

    // Single fixed border with only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(310, 250);

    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(true);
    ui->Label1->setFont(f);
    QPalette lp = ui->Label1->palette();
    lp.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0)); // silver
    ui->Label1->setPalette(lp);

    ui->Shape1->setAutoFillBackground(true);
    QPalette sp = ui->Shape1->palette();
    sp.setColor(QPalette::Window, Qt::white);
    ui->Shape1->setPalette(sp);

    QPalette mp = ui->Memo1->palette();
    mp.setColor(QPalette::Base, Qt::white);
    mp.setColor(QPalette::Text, Qt::black);
    ui->Memo1->setPalette(mp);
    ui->Memo1->viewport()->setCursor(Qt::ArrowCursor);
}

TfrmAbout::~TfrmAbout()
{
    delete ui;
}

void TfrmAbout::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The text box is out of the tab chain but takes the focus when the window opens.
    ui->Memo1->setFocus(Qt::OtherFocusReason);
}
