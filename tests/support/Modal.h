#pragma once
#include <QString>
#include <QWidget>
#include <functional>

namespace testsupport {

// Arranges the user's answer to the next modal window before the code under test opens it:
// once a modal widget is active, `act` runs with it (fill it, click its button). Call before
// triggering the handler. The answer is given from the event loop of the modal window itself.
void whenModal(std::function<void(QWidget *modal)> act, int timeoutMs = 5000);

// Common answers to message boxes: press the button with this text (e.g. "&Yes", "OK", "Cancel")
// and remember the box's caption and text.
struct BoxSeen {
    QString title;
    QString text;
    int icon = -1; // QMessageBox::Icon
    bool shown = false;
};
void answerMessageBox(const QString &buttonText, BoxSeen *seen = nullptr);

// Clicks the button of a widget found by object name (e.g. "btOK").
void clickButton(QWidget *window, const QString &objectName);

} // namespace testsupport
