#pragma once
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace testsupport {

// Arranges the user's answer to the next modal window before the code under test opens it:
// once a modal widget is active, `act` runs with it (fill it, click its button). Call before
// triggering the handler. The answer is given from the event loop of the modal window itself.
void whenModal(std::function<void(QWidget *modal)> act, int timeoutMs = 30000);

// Every message box shown while it lives is answered and recorded (caption, text, icon): with
// the named button ('&' and case ignored, default OK) when the box has one, otherwise with OK
// (so an error box is passed, never ended with Cancel), otherwise the box is rejected.
class BoxWatcher {
public:
    struct Box {
        QString title, text;
        int icon = -1; // QMessageBox::Icon
    };
    explicit BoxWatcher(const QString &button = QStringLiteral("OK"));
    ~BoxWatcher();
    const QList<Box> &boxes() const { return *boxes_; }
    QString texts() const; // all texts joined by " || ", for failure messages
private:
    std::shared_ptr<QList<Box>> boxes_;
    QTimer timer_;
};

// Runs an action (key clicks, a handler call) and returns the message boxes it showed, in
// order, each answered as by a BoxWatcher with this button: tells "Done !" from an error box,
// and from no box at all.
QList<BoxWatcher::Box> boxesDuring(const std::function<void()> &action, const QString &button = QStringLiteral("OK"));

// A one-off answer to the next modal window only: press the button with this text (e.g. "&Yes",
// "OK", "Cancel") and remember the box's caption and text.
struct BoxSeen : BoxWatcher::Box {
    bool shown = false;
};
void answerMessageBox(const QString &buttonText, BoxSeen *seen = nullptr);

// Clicks the button of a widget found by object name (e.g. "btOK").
void clickButton(QWidget *window, const QString &objectName);

} // namespace testsupport
