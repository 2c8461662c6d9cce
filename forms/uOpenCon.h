#pragma once
#include "platform/ProfileStore.h"
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

namespace Ui {
class TfrmOpenConnection;
}

// "Open Connection": lists the saved profiles; New, Properties, Remove edit them; OK hands the
// selected one back in the dialog's result. The store itself is platform::ProfileStore.
class TfrmOpenConnection : public QDialog {
    Q_OBJECT
public:
    // What the dialog hands back when it has closed. The texts are to be used only when openOK.
    struct Result {
        bool openOK = false; // OK found the selected profile in the store
        QString conName;     // the selected row's name
        QString conHost, conPort, conUser, conDb;
        QString conPass; // plain password
    };

    // Shows a new dialog modally over parent (its creation fills the list from the store) and
    // returns the user's answer.
    static Result ask(QWidget *parent);

    explicit TfrmOpenConnection(QWidget *parent = nullptr);
    ~TfrmOpenConnection() override;

    const Result &result() const { return result_; }
    // This window's copies of the store's values of the same names, as it last read them.
    const platform::ProfileStore::WorkingCopies &workingCopies() const { return store_.workingCopies(); }

    void FormCreate();
    void btNewClick();
    void btRemoveClick();
    void btPropertisClick();
    void btOKClick();
    void btCancelClick();

    // Store slot (1..9) listed by each data row (index 0 = row 1); 0 for the empty row.
    const std::vector<int> &rowSlots() const { return store_.rowSlots(); }

private:
    std::unique_ptr<Ui::TfrmOpenConnection> ui;
    Result result_;
    platform::ProfileStore store_;

    void showList(); // the grid's data rows from the store's list
};
