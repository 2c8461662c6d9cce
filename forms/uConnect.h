#pragma once
#include "forms/uOpenCon.h"
#include <QDialog>
#include <QPointer>

namespace Ui {
class TfrmConnect;
}

// The profile dialog shares its result variables with the saved-connections dialog.
namespace uConnect {
using uOpenCon::conDb;
using uOpenCon::conHost;
using uOpenCon::conName;
using uOpenCon::connectOK;
using uOpenCon::conPass;
using uOpenCon::conPort;
using uOpenCon::conUser;
} // namespace uConnect

// "Connect to ...": edits the six texts of one profile. Save sets uOpenCon::connectOK and copies
// the boxes into conName ... conDb; Cancel leaves connectOK as it was. The caller owns the dialog.
class TfrmConnect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConnect(QWidget *parent = nullptr);
    ~TfrmConnect() override;

    void FormCreate() {}
    void GroupBox1Click() {}
    void btOKClick();
    void btCancelClick();

    // The six boxes, for the saved-connections dialog that fills them.
    void setProfile(const Tkoneksi &k);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    Ui::TfrmConnect *ui;
};

extern QPointer<TfrmConnect> frmConnect;
