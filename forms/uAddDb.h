#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>

// Results of the new-database dialog (they outlive the window).
namespace uAddDb {
extern bool addDbOK;      // closed with OK
extern QString newDbName; // the name as typed; written only by OK
} // namespace uAddDb

namespace Ui {
class TfrmAddDb;
}

// "Add Database": asks for the name of a new database.
class TfrmAddDb : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddDb(QWidget *parent = nullptr); // addDbOK := false
    ~TfrmAddDb() override;
    std::unique_ptr<Ui::TfrmAddDb> ui; // GroupBox1, Label1, Edit1, btCancel, btOK

    void FormCreate();
    void btOKClick();
    void btCancelClick();
};

extern QPointer<TfrmAddDb> frmAddDb;
