/*
 * Fills a TInfoEnv from four registry keys, read in turn by four readers. Both windowsDir and
 * systemDir can be set by more than one reader, and the last one to find its value wins. osFamily,
 * which readSetup decides, controls whether the NT key is used at all.
 */
#include "platform/InfoEnv.h"
#include "platform/Registry.h"
#include <QDir>

using platform::Hive;
using platform::Registry;

namespace {

// The process's temporary folder, written the way the system writes paths.
QString processTempDir()
{
    return QDir::toNativeSeparators(QDir::tempPath());
}

void readShellFolders(TInfoEnv &env)
{
    Registry reg(Hive::CurrentUser);
    if (!reg.openKeyReadOnly(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")))
        return;
    if (reg.valueExists(QStringLiteral("Desktop")))
        env.desktopDir = reg.readString(QStringLiteral("Desktop"));
    if (reg.valueExists(QStringLiteral("Programs")))
        env.programsDir = reg.readString(QStringLiteral("Programs"));
    if (reg.valueExists(QStringLiteral("Fonts"))) {
        // The Fonts folder lives directly in the Windows folder: drop "\Fonts".
        const QString fonts = reg.readString(QStringLiteral("Fonts"));
        // For example "C:\WINDOWS\Fonts" (16 characters) keeps its first 10, "C:\WINDOWS"; qMax
        // stops a negative length when the value is shorter than six.
        env.windowsDir = fonts.left(qMax(0, fonts.size() - 6));
        // tempDir is filled only when the Fonts value exists.
        env.tempDir = processTempDir();
    }
}

void readCurrentVersion(TInfoEnv &env)
{
    Registry reg(Hive::LocalMachine);
    if (!reg.openKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")))
        return;
    if (reg.valueExists(QStringLiteral("CommonFilesDir")))
        env.commonFilesDir = reg.readString(QStringLiteral("CommonFilesDir"));
    if (reg.valueExists(QStringLiteral("ProgramFilesDir")))
        env.programFilesDir = reg.readString(QStringLiteral("ProgramFilesDir"));
}

void readSetup(TInfoEnv &env)
{
    Registry reg(Hive::LocalMachine);
    if (!reg.openKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup")))
        return;
    // Only the 95/98 line keeps its folders under Setup.
    if (reg.valueExists(QStringLiteral("WinDir"))) {
        env.windowsDir = reg.readString(QStringLiteral("WinDir"));
        env.systemDir = reg.readString(QStringLiteral("SysDir"));
        env.osFamily = QStringLiteral("98");
    } else {
        env.osFamily = QStringLiteral("NT");
    }
}

void readNtCurrentVersion(TInfoEnv &env)
{
    Registry reg(Hive::LocalMachine);
    if (!reg.openKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")))
        return;
    // Runs only after readSetup has set "NT", so an empty osFamily keeps the windowsDir from Shell
    // Folders.
    if (env.osFamily == QLatin1String("NT") && reg.valueExists(QStringLiteral("SystemRoot"))) {
        env.windowsDir = reg.readString(QStringLiteral("SystemRoot"));
        // For example "C:\Windows" gives "C:\Windows\System32".
        env.systemDir = env.windowsDir + QStringLiteral("\\System32");
    }
}

} // namespace

TInfoEnv GetInfoEnv()
{
    TInfoEnv env;
    // Each lookup has a reader of its own; later lookups overwrite what earlier ones set.
    readShellFolders(env);
    readCurrentVersion(env);
    // Must run before readNtCurrentVersion, which depends on the osFamily set here.
    readSetup(env);
    readNtCurrentVersion(env);
    return env;
}
