#pragma once
#include <QDialog>
#include <QPointer>

namespace Ui {
class TfrmAbout;
}

// "About": the program's name, version and licence over its background picture. It has no
// handlers of its own; the close box ends it.
//
// Ownership: the caller owns the dialog and deletes it after exec(), e.g.
//   auto *d = new TfrmAbout(this); frmAbout = d; d->exec(); delete d;
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    ~TfrmAbout() override;

    Ui::TfrmAbout *ui;

protected:
    void showEvent(QShowEvent *e) override;
};

extern QPointer<TfrmAbout> frmAbout;
