/*
 * Dialog for one connection profile. ask optionally fills the six boxes from a stored profile,
 * runs the dialog modally and returns the Result, which only Save fills with the texts and
 * connectOK. The password box gets its own proxy style so that its mask is a star. keyPressEvent
 * swallows Enter and Escape, so only the two buttons close the dialog.
 */
#include "forms/uConnect.h"
#include "forms/GuardedConnect.h"
#include "forms/LineEdits.h"
#include "ui_uConnect.h"
#include <QKeyEvent>
#include <QProxyStyle>

namespace {
// The password box shows every character as "*", whatever the style's own mask character is.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Only the password-character hint changes; every other hint goes to the base style.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

TfrmConnect::Result TfrmConnect::ask(QWidget *parent, const std::optional<platform::Tkoneksi> &profile)
{
    TfrmConnect dlg(parent);
    // Without a profile, the boxes keep the texts from the form file.
    if (profile)
        dlg.setProfile(*profile);
    dlg.exec();
    return dlg.result();
}

TfrmConnect::TfrmConnect(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmConnect>())
{
    ui->setupUi(this);
    forms::liftLengthLimits(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(268, 290);
    auto *style = new StarMaskStyle;
    // The style is parented to the dialog so that it is deleted with it, because setStyle does not
    // take ownership.
    style->setParent(this);
    ui->edPassword->setStyle(style);
    forms::connectGuarded(ui->btOK, &QPushButton::clicked, this, &TfrmConnect::btOKClick);
    forms::connectGuarded(ui->btCancel, &QPushButton::clicked, this, &TfrmConnect::btCancelClick);
    ui->edServer->setFocus();
    FormCreate();
}

TfrmConnect::~TfrmConnect() = default;

void TfrmConnect::setProfile(const platform::Tkoneksi &k)
{
    ui->edName->setText(k.name);
    ui->edServer->setText(k.server);
    ui->edPort->setText(k.port);
    ui->edUser->setText(k.user);
    ui->edPassword->setText(k.password);
    ui->edDatabase->setText(k.database);
}

void TfrmConnect::btOKClick()
{
    // Save reports connectOK even with empty boxes; nothing is checked here.
    result_.connectOK = true;
    result_.conName = ui->edName->text();
    result_.conHost = ui->edServer->text();
    result_.conPort = ui->edPort->text();
    result_.conUser = ui->edUser->text();
    result_.conPass = ui->edPassword->text();
    result_.conDb = ui->edDatabase->text();
    accept();
}

void TfrmConnect::btCancelClick()
{
    reject();
}

// Only Save and Cancel close the dialog: neither Enter nor Escape answers for a button.
void TfrmConnect::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepting the event stops QDialog from treating Escape as reject and Enter as the
        // default button.
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}
