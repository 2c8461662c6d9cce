/*
 * Drives the main window as a user would. Components are found by object name, and a missing one
 * is fatal. A widget gets focus only after its window has been shown and activated. pressIn then
 * types one key while collecting the message boxes that key raised.
 */
#include "SqlFixtures.h"
#include "forms/uMain.h"
#include <QApplication>
#include <QTest>

namespace testsupport {

QObject *findPart(QObject *window, const char *name)
{
    QObject *o = window->findChild<QObject *>(QString::fromLatin1(name));
    if (!o)
        qFatal("the window has no component named %s", name);
    return o;
}

void focusInWindow(TfrmMain &w, QWidget *widget)
{
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        qWarning("the main window did not become active");
    widget->setFocus(Qt::OtherFocusReason);
    // Lets the focus change be delivered before the caller sends input.
    QApplication::processEvents();
}

QList<BoxWatcher::Box> pressIn(TfrmMain &w, QWidget *widget, int key, Qt::KeyboardModifiers mods)
{
    focusInWindow(w, widget);
    // The key goes to whatever widget holds focus after activation, which is not necessarily the
    // widget passed in.
    return boxesDuring([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods); });
}

} // namespace testsupport
