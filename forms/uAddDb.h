#pragma once
#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TfrmAddDb;
}

// "Add Database": asks for the name of a new database.
class TfrmAddDb : public QDialog {
    Q_OBJECT
public:
    // What the dialog hands back when it has closed.
    struct Result {
        bool addDbOK = false; // closed with OK
        QString newDbName;    // the name as typed, even empty; set only by OK
    };

    // Shows a new dialog modally over parent and returns the user's answer.
    static Result ask(QWidget *parent);

    explicit TfrmAddDb(QWidget *parent = nullptr); // addDbOK := false
    ~TfrmAddDb() override;

    const Result &result() const { return result_; }

    void FormCreate();
    void btOKClick();
    void btCancelClick();

private:
    std::unique_ptr<Ui::TfrmAddDb> ui; // GroupBox1, Label1, Edit1, btCancel, btOK
    Result result_;
};
