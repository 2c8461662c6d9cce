#include "forms/BusyWindow.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include "ui_BusyWindow.h"
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QWindow>

namespace {

// The input a user gives; everything else (painting, timers, a request to close) goes through.
bool isUserInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

QString elapsedText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("Elapsed: %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

BusyWindow::BusyWindow(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::BusyWindow>())
{
    ui->setupUi(this);
    setWindowTitle(forms::appTitle());
    // Not modal: a modal window would make Qt drop the request to close the main window, which
    // must ask whether to stop the statement instead. Input is held off by the event filter.
    setWindowModality(Qt::NonModal);
    // Nor does it take the focus from the main window, where the user left it: Escape meant for the
    // main window reaches the filter, and the window is active again the moment the wait ends.
    setAttribute(Qt::WA_ShowWithoutActivating);
    forms::connectGuarded(ui->btCancel, &QPushButton::clicked, this, [this] {
        if (conn_)
            askStop(*conn_);
    });
    showTimer_.setSingleShot(true);
    hideTimer_.setSingleShot(true);
    tickTimer_.setInterval(250);
    connect(&showTimer_, &QTimer::timeout, this, [this] {
        if (conn_)
            showNow();
    });
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        if (!conn_)
            hideNow();
    });
    connect(&tickTimer_, &QTimer::timeout, this, [this] {
        if (conn_)
            refresh();
    });
}

BusyWindow::~BusyWindow() = default;

QString BusyWindow::stopQuestion()
{
    return QStringLiteral("Stop the statement that is running?\n\n"
                          "If it changes data, the server may or may not carry out the change.");
}

void BusyWindow::wait(db::Connection &c)
{
    conn_ = &c;
    hideTimer_.stop();
    qApp->installEventFilter(this);
    QEventLoop loop;
    loop_ = &loop;
    struct Leave {
        BusyWindow *w;
        ~Leave()
        {
            qApp->removeEventFilter(w);
            w->showTimer_.stop();
            w->loop_ = nullptr;
            w->conn_ = nullptr;
        }
    } leave{this};

    if (!c.cancelRequested())
        ui->btCancel->setEnabled(true);
    refresh();
    if (!isVisible()) {
        const qint64 left = showAfterMs - c.waitElapsedMs();
        if (left <= 0)
            showNow();
        else
            showTimer_.start(int(left));
    }
    // Draw once even when the call is already back: in a long series of quick calls this is how
    // the window keeps up.
    QCoreApplication::processEvents();
    while (!c.waitOver())
        loop.exec();

    // The handler usually ends after a stop with its error box; otherwise another call may follow
    // at once, and the window stays up in between rather than flicker.
    if (c.cancelRequested())
        hideNow();
    else
        hideTimer_.start(150);
}

void BusyWindow::wake()
{
    // From the connection's own thread: the loop is quit on this window's thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (loop_)
                loop_->quit();
        },
        Qt::QueuedConnection);
}

bool BusyWindow::askStop(db::Connection &c)
{
    if (question_ || !c.isWaiting() || c.cancelRequested())
        return false;
    QMessageBox box(QMessageBox::NoIcon, forms::appTitle(), stopQuestion(), QMessageBox::Yes | QMessageBox::No,
                    isVisible() ? this : parentWidget());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    question_ = &box;
    const bool yes = box.exec() == QMessageBox::Yes;
    question_ = nullptr;
    if (!yes)
        return false;
    // The call may have ended while the question was open; the handler then stops all the same.
    c.cancel();
    ui->btCancel->setEnabled(false);
    ui->lbWhat->setText(QStringLiteral("Stopping the statement\u2026"));
    if (loop_)
        loop_->quit(); // looks again whether the call is over
    return true;
}

void BusyWindow::reject()
{
    if (conn_)
        askStop(*conn_);
}

void BusyWindow::refresh()
{
    if (!conn_)
        return;
    if (!conn_->cancelRequested()) {
        QString text = conn_->waitText();
        if (text.isEmpty())
            text = QStringLiteral("Waiting for the server\u2026");
        ui->lbWhat->setText(ui->lbWhat->fontMetrics().elidedText(text, Qt::ElideRight, ui->lbWhat->width()));
    }
    ui->lbElapsed->setText(elapsedText(conn_->waitElapsedMs()));
}

void BusyWindow::showNow()
{
    refresh();
    show();
    raise();
    refresh(); // the label has its width only once shown
    tickTimer_.start();
}

void BusyWindow::hideNow()
{
    tickTimer_.stop();
    if (!isVisible())
        return;
    const bool active = isActiveWindow();
    hide();
    if (active && parentWidget())
        parentWidget()->activateWindow();
}

bool BusyWindow::allowed(QObject *receiver) const
{
    QWidget *top = nullptr;
    if (auto *w = qobject_cast<QWidget *>(receiver))
        top = w->window();
    else if (auto *win = qobject_cast<QWindow *>(receiver))
        return win == windowHandle() || (question_ && win == question_->windowHandle());
    return top && (top == this || (question_ && top == question_));
}

bool BusyWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (!conn_ || !isUserInput(e->type()) || allowed(watched))
        return false;
    // Escape meant for the main window once this window shows: as Cancel.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape && isVisible() &&
        !question_)
        QMetaObject::invokeMethod(this, &BusyWindow::reject, Qt::QueuedConnection);
    if (e->type() == QEvent::ShortcutOverride)
        e->accept(); // no shortcut is looked for either
    return true;
}
