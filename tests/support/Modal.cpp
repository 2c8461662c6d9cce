/*
 * Drives modal windows from tests. whenModal polls the event loop every 10 ms for an active modal
 * widget and hands it to a callback once. BoxWatcher polls on its own timer and answers each
 * visible message box it finds. The free functions build on these two. Both need an event loop to
 * be running, and the code under test provides one when it opens the modal window's own loop.
 */
#include "Modal.h"
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace testsupport {

namespace {
// The button whose text is `text`, '&' and case ignored; nullptr when none.
QAbstractButton *buttonNamed(const QList<QAbstractButton *> &buttons, QString text)
{
    // Mnemonic markers are dropped on both sides, so "&Yes", "Yes" and "yes" all match one
    // another.
    text.remove(QLatin1Char('&'));
    for (QAbstractButton *b : buttons) {
        QString t = b->text();
        t.remove(QLatin1Char('&'));
        if (t.compare(text, Qt::CaseInsensitive) == 0)
            return b;
    }
    return nullptr;
}

// What a user sees of a modal window: its caption and, for a message box, its text and icon.
BoxWatcher::Box describe(QWidget *modal)
{
    BoxWatcher::Box seen{modal->windowTitle(), {}, -1};
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.text = box->text();
        seen.icon = int(box->icon());
    }
    return seen;
}
} // namespace

void whenModal(std::function<void(QWidget *)> act, int timeoutMs)
{
    // The counter and the poll function live in shared pointers because each retry is a fresh
    // timer callback; the function holds a pointer to itself so it can schedule the next try.
    auto waited = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, waited, timeoutMs, poll]() {
        QWidget *m = QApplication::activeModalWidget();
        if (m && m->isVisible()) {
            act(m);
            *poll = nullptr; // break the cycle
            return;
        }
        *waited += 10;
        // The wait is counted in 10 ms steps rather than measured, so the default of 30000 allows
        // about 3000 tries.
        if (*waited > timeoutMs) {
            qWarning("whenModal: no modal window appeared");
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    // With zero delay, the first look happens only once control reaches an event loop, that is,
    // after the caller has triggered the handler.
    QTimer::singleShot(0, [poll] {
        if (*poll)
            (*poll)();
    });
}

BoxWatcher::BoxWatcher(const QString &button) : boxes_(std::make_shared<QList<Box>>())
{
    auto boxes = boxes_;
    QObject::connect(&timer_, &QTimer::timeout, [boxes, button] {
        // This runs every 10 ms, and a box is recorded each time it is found, so one that stays
        // open after the click would be recorded again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes->append(describe(box));
        QAbstractButton *b = buttonNamed(box->buttons(), button);
        if (!b)
            b = buttonNamed(box->buttons(), QStringLiteral("OK"));
        if (b)
            b->click();
        else
            box->reject();
    });
    timer_.start(10);
}

BoxWatcher::~BoxWatcher()
{
    timer_.stop();
}

QString BoxWatcher::texts() const
{
    QStringList t;
    for (const Box &b : *boxes_)
        t << b.text;
    return t.join(QStringLiteral(" || "));
}

QList<BoxWatcher::Box> boxesDuring(const std::function<void()> &action, const QString &button)
{
    BoxWatcher watcher(button);
    action();
    return watcher.boxes();
}

void answerMessageBox(const QString &buttonText, BoxSeen *seen)
{
    whenModal([buttonText, seen](QWidget *m) {
        if (seen) {
            seen->shown = true;
            // Only the Box part of BoxSeen is overwritten, which leaves the shown flag just set.
            static_cast<BoxWatcher::Box &>(*seen) = describe(m);
        }
        if (QAbstractButton *b = buttonNamed(m->findChildren<QAbstractButton *>(), buttonText)) {
            b->click();
            return;
        }
        qWarning("answerMessageBox: no button '%s'", qPrintable(buttonText));
        if (auto *box = qobject_cast<QMessageBox *>(m))
            box->reject();
    });
}

void clickButton(QWidget *window, const QString &objectName)
{
    if (auto *b = window->findChild<QAbstractButton *>(objectName))
        b->click();
    else
        qWarning("clickButton: no button '%s'", qPrintable(objectName));
}

} // namespace testsupport
