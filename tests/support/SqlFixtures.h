#pragma once
#include "support/MainWindowFixture.h"
#include <QObject>
#include <functional>

class TfrmMain;
class QWidget;

namespace testsupport {

// Runs an action (key clicks, a handler call) and returns the message boxes it showed, in
// order, each answered with OK: tells "Done !" from an error box, and from no box at all.
QList<BoxWatcher::Box> boxesDuring(const std::function<void()> &action);

// A component of the window's layout, found by its object name (fails loudly when absent).
QObject *findPart(QObject *window, const char *name);
template <class T> T *part(QObject &window, const char *name)
{
    return static_cast<T *>(findPart(&window, name));
}

// Makes the window active and gives the keyboard focus to the widget, as a user would.
void focusInWindow(TfrmMain &w, QWidget *widget);

} // namespace testsupport
