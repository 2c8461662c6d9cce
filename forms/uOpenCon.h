#pragma once
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

namespace platform {
class Registry;
}
namespace Ui {
class TfrmOpenConnection;
}

// One profile as six texts; password is the plain password, database the default database.
struct Tkoneksi {
    QString name, server, port, user, password, database;
};

// "Open Connection": lists the saved profiles; New, Properties, Remove edit them; OK hands the
// selected one back in the dialog's result.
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

    // This window's copies of the store's values of the same names, as it last read them.
    struct WorkingCopies {
        int jmlConnection = 0; // the counter
        QString LogConnection; // the digits of the used slots
        QString AktifCon;      // the slot last opened
    };

    // Shows a new dialog modally over parent (its creation fills the list from the store) and
    // returns the user's answer.
    static Result ask(QWidget *parent);

    explicit TfrmOpenConnection(QWidget *parent = nullptr);
    ~TfrmOpenConnection() override;

    const Result &result() const { return result_; }
    const WorkingCopies &workingCopies() const { return copies_; }

    void FormCreate();
    void btNewClick();
    void btRemoveClick();
    void btPropertisClick();
    void btOKClick();
    void btCancelClick();

    // Store slot (1..9) listed by each data row (index 0 = row 1); 0 for the empty row.
    const std::vector<int> &rowSlots() const { return rowSlots_; }

private:
    std::unique_ptr<Ui::TfrmOpenConnection> ui;
    Result result_;
    WorkingCopies copies_;
    // Rows remember their slot: two profiles may share a name, and a row must act on its own.
    std::vector<int> rowSlots_;

    void refillList(platform::Registry &reg);
    int slotOfRow(platform::Registry &reg, int row) const;
};
