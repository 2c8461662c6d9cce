/*
 * Shows the Add Database dialog modally. OK stores the typed name and sets addDbOK; Cancel or the
 * close box leaves addDbOK false.
 */
#include "forms/uAddDb.h"
#include "ui_uAddDb.h"

#include "forms/DialogKeys.h"
#include "forms/GuardedConnect.h"
#include "forms/LineEdits.h"

TfrmAddDb::Result TfrmAddDb::ask(QWidget *parent)
{
    TfrmAddDb dlg(parent);
    dlg.exec();
    // The result is copied out before the stack dialog is destroyed.
    return dlg.result();
}

TfrmAddDb::TfrmAddDb(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAddDb>())
{
    ui->setupUi(this);
    forms::liftLengthLimits(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(282, 136);
    ignoreEscape(this); // only OK and Cancel answer the dialog
    forms::connectGuarded(ui->btOK, &QPushButton::clicked, this, &TfrmAddDb::btOKClick);
    forms::connectGuarded(ui->btCancel, &QPushButton::clicked, this, &TfrmAddDb::btCancelClick);
    FormCreate();
}

TfrmAddDb::~TfrmAddDb() = default;

void TfrmAddDb::FormCreate()
{
    result_.addDbOK = false;
}

void TfrmAddDb::btOKClick()
{
    result_.addDbOK = true;
    // The name is taken as typed, empty or not, and nothing checks it here.
    result_.newDbName = ui->Edit1->text();
    accept();
}

void TfrmAddDb::btCancelClick()
{
    result_.addDbOK = false;
    reject();
}
