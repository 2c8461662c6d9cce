#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace platform {

// Raised when a process cannot be started; what() holds the exact text the user sees (UTF-8).
class LaunchError : public std::runtime_error {
public:
    explicit LaunchError(const QString &msg);
    QString message() const { return QString::fromUtf8(what()); }
};

// What to start: the program and its arguments (handed over as a list, never through a shell),
// and the command line as the user is shown it in messages.
struct Launch {
    QString program;
    QStringList arguments;
    QString commandLine;
};

// Windows has its own browser at a fixed place below the program-files folder; other desktops
// open addresses through their URL opener.
enum class BrowserHost { Windows, Desktop };
BrowserHost currentBrowserHost();

// The desktop's URL opener ("xdg-open") as found on PATH; empty when there is none.
QString findUrlOpener();

// Builds the launch that shows `address` in the web browser. Windows: the browser
// "<programFilesDir>\internet explorer\iexplore.exe". Desktop: the opener at openerPath
// (plain "xdg-open" when none was found, so that the failure names it).
Launch browserLaunch(BrowserHost host, const QString &programFilesDir, const QString &openerPath,
                     const QString &address);

// Starts the process and returns at once; it goes on running by itself. A start that fails
// raises LaunchError("Failed to execute <command line> : <system error code>").
void startDetached(const Launch &launch);

} // namespace platform
