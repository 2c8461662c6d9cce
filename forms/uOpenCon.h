#pragma once
#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

namespace platform {
class Registry;
}
namespace Ui {
class TfrmOpenConnection;
}

// Shared variables of the saved-connections and profile dialogs (they outlive the windows).
namespace uOpenCon {
extern bool openOK;                                                // a profile was chosen with OK
extern bool connectOK;                                             // the profile dialog was closed with Save
extern QString conName, conHost, conPort, conUser, conPass, conDb; // conPass: plain password
extern int jmlConnection;                                          // working copy of the store's counter
extern QString LogConnection;                                      // working copy of the used slot digits
extern QString AktifCon;                                           // working copy of the last opened slot
} // namespace uOpenCon

// One profile as six texts; password is the plain password, database the default database.
struct Tkoneksi {
    QString name, server, port, user, password, database;
};

// "Open Connection": lists the saved profiles; New, Properties, Remove edit them; OK hands the
// selected one over through the uOpenCon variables.
//
// Ownership: the caller owns the dialog and deletes it after exec(), e.g.
//   uOpenCon::openOK = false;
//   auto *d = new TfrmOpenConnection(this); frmOpenConnection = d; d->exec(); delete d;
// (WA_DeleteOnClose is NOT set; frmOpenConnection is a QPointer and becomes null on delete.)
class TfrmOpenConnection : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOpenConnection(QWidget *parent = nullptr);
    ~TfrmOpenConnection() override;

    void FormCreate();
    void btNewClick();
    void btRemoveClick();
    void btPropertisClick();
    void btOKClick();
    void btCancelClick();

    // Store slot (1..9) listed by each data row (index 0 = row 1); 0 for the empty row.
    const std::vector<int> &rowSlots() const { return rowSlots_; }

private:
    Ui::TfrmOpenConnection *ui;
    // Rows remember their slot: two profiles may share a name, and a row must act on its own.
    std::vector<int> rowSlots_;

    void refillList(platform::Registry &reg);
    int slotOfRow(platform::Registry &reg, int row) const;
};

extern QPointer<TfrmOpenConnection> frmOpenConnection;
