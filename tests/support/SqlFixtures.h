#pragma once
#include "support/MainWindowFixture.h"
#include <QObject>
#include <functional>

class TfrmMain;
class QWidget;

namespace testsupport {

// A component of the window's layout, found by its object name (fails loudly when absent).
QObject *findPart(QObject *window, const char *name);
template <class T> T *part(QObject &window, const char *name)
{
    return static_cast<T *>(findPart(&window, name));
}

// Makes the window active and gives the keyboard focus to the widget, as a user would.
void focusInWindow(TfrmMain &w, QWidget *widget);
// Focuses the widget as above and presses a key there; returns the message boxes this showed.
QList<BoxWatcher::Box> pressIn(TfrmMain &w, QWidget *widget, int key, Qt::KeyboardModifiers mods);

} // namespace testsupport
