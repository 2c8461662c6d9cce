#pragma once
#include "platform/ProfileStore.h"
#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TfrmConnect;
}

// "Connect to ...": edits the six texts of one profile. Only Save and Cancel close it.
class TfrmConnect : public QDialog {
    Q_OBJECT
public:
    // What the dialog hands back when it has closed. The texts are set only by Save.
    struct Result {
        bool connectOK = false; // closed with Save
        QString conName, conHost, conPort, conUser, conDb;
        QString conPass; // plain password
    };

    // Shows a new dialog modally over parent, its boxes filled with profile when one is given
    // (else its initial texts), and returns the user's answer.
    static Result ask(QWidget *parent, const std::optional<platform::Tkoneksi> &profile = std::nullopt);

    explicit TfrmConnect(QWidget *parent = nullptr);
    ~TfrmConnect() override;

    const Result &result() const { return result_; }

    void FormCreate() {}
    void GroupBox1Click() {}
    void btOKClick();
    void btCancelClick();

    // Sets the six boxes (empty texts replace the initial ones too).
    void setProfile(const platform::Tkoneksi &k);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::unique_ptr<Ui::TfrmConnect> ui;
    Result result_;
};
