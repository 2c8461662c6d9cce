/*
 * Sets the application names used for settings, shows the main window published through frmMain,
 * runs the event loop, then deletes the window.
 */
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenbrook"));
    QApplication::setOrganizationName(QStringLiteral("Merovia Lab"));
    QApplication::setApplicationDisplayName(QString());
    TfrmMain *w = new TfrmMain;
    frmMain = w;
    w->show();
    const int rc = app.exec();
    // The window is deleted while the QApplication still exists, before main returns.
    delete w;
    return rc;
}
