#pragma once
#include "db/Connection.h"
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace Ui {
class BusyWindow;
}
class QEventLoop;
class QMessageBox;

// Keeps a window alive while its connection waits for the server. The window goes on drawing and
// its timers fire, but every key and click meant for it is dropped, not put off, so nothing done
// during the wait acts afterwards on whatever is then under the pointer. Once the work has run for
// about half a second, this window shows what runs, how long it has run, and Cancel (Escape too).
class BusyWindow : public QDialog, public db::Connection::Waiter {
    Q_OBJECT
public:
    explicit BusyWindow(QWidget *parent);
    ~BusyWindow() override;

    void wait(db::Connection &c) override;
    void wake() override;

    // Asks whether to stop the statement that runs and, on Yes, stops it; true on Yes. Cancel,
    // Escape, Exit and closing the main window all ask this.
    bool askStop(db::Connection &c);
    static QString stopQuestion();

    static constexpr int showAfterMs = 500;

    void reject() override; // Escape and the close button ask as Cancel does

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void refresh();
    void showNow();
    void hideNow();
    bool allowed(QObject *receiver) const;

    std::unique_ptr<Ui::BusyWindow> ui; // lbWhat, lbElapsed, btCancel
    db::Connection *conn_ = nullptr;    // while waiting
    QEventLoop *loop_ = nullptr;
    QTimer showTimer_, tickTimer_, hideTimer_;
    QPointer<QMessageBox> question_;
};
