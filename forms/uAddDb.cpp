#include "forms/uAddDb.h"
#include "ui_uAddDb.h"

#include "forms/DialogKeys.h"
#include "platform/ErrorBox.h"

namespace uAddDb {
bool addDbOK = false;
QString newDbName;
} // namespace uAddDb

QPointer<TfrmAddDb> frmAddDb;

TfrmAddDb::TfrmAddDb(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAddDb>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(282, 136);
    ignoreEscape(this); // only OK and Cancel answer the dialog
    connect(ui->btOK, &QPushButton::clicked, this, [this] { platform::guarded([this] { btOKClick(); }); });
    connect(ui->btCancel, &QPushButton::clicked, this, [this] { platform::guarded([this] { btCancelClick(); }); });
    FormCreate();
    frmAddDb = this;
}

TfrmAddDb::~TfrmAddDb() = default;

void TfrmAddDb::FormCreate()
{
    uAddDb::addDbOK = false;
}

void TfrmAddDb::btOKClick()
{
    uAddDb::addDbOK = true;
    uAddDb::newDbName = ui->Edit1->text();
    accept();
}

void TfrmAddDb::btCancelClick()
{
    uAddDb::addDbOK = false;
    reject();
}
