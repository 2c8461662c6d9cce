#include "platform/Launcher.h"
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

LaunchError::LaunchError(const QString &msg) : std::runtime_error(msg.toUtf8().toStdString()) {}

BrowserHost currentBrowserHost()
{
#ifdef Q_OS_WIN
    return BrowserHost::Windows;
#else
    return BrowserHost::Desktop;
#endif
}

QString findUrlOpener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

Launch browserLaunch(BrowserHost host, const QString &programFilesDir, const QString &openerPath,
                     const QString &address)
{
    Launch l;
    l.arguments = QStringList{address};
    if (host == BrowserHost::Windows) {
        l.program = programFilesDir + QStringLiteral("\\internet explorer\\iexplore.exe");
        // The folder name usually holds blanks, so the path is always shown quoted.
        l.commandLine = QLatin1Char('"') + l.program + QStringLiteral("\" ") + address;
    } else {
        l.program = openerPath.isEmpty() ? QStringLiteral("xdg-open") : openerPath;
        const bool quote = l.program.contains(QLatin1Char(' '));
        l.commandLine =
            (quote ? QLatin1Char('"') + l.program + QLatin1Char('"') : l.program) + QLatin1Char(' ') + address;
    }
    return l;
}

namespace {

// The system's codes for "no such file" and "access denied".
#ifdef Q_OS_WIN
constexpr int kNotFound = ERROR_FILE_NOT_FOUND;
constexpr int kDenied = ERROR_ACCESS_DENIED;
#else
constexpr int kNotFound = ENOENT;
constexpr int kDenied = EACCES;
#endif

// The file that would run: a bare name is looked up on PATH, as the system does.
QString resolveProgram(const QString &program)
{
    if (!program.contains(QLatin1Char('/')) && !program.contains(QLatin1Char('\\')))
        return QStandardPaths::findExecutable(program);
    return QFileInfo(program).isFile() ? program : QString();
}

[[noreturn]] void fail(const Launch &launch, int code)
{
    throw LaunchError(QStringLiteral("Failed to execute %1 : %2").arg(launch.commandLine).arg(code));
}

} // namespace

void startDetached(const Launch &launch)
{
    // QProcess reports a failed start only as text, so the code is worked out from the file.
    const QString file = resolveProgram(launch.program);
    if (file.isEmpty())
        fail(launch, kNotFound);
    if (!QFileInfo(file).isExecutable())
        fail(launch, kDenied);

    QProcess p;
    p.setProgram(file);
    p.setArguments(launch.arguments);
    p.setStandardInputFile(QProcess::nullDevice());
    errno = 0;
    if (!p.startDetached()) {
#ifdef Q_OS_WIN
        const int code = int(::GetLastError());
#else
        const int code = errno;
#endif
        fail(launch, code != 0 ? code : kDenied);
    }
}

} // namespace platform
