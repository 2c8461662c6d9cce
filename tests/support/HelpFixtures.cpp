/*
 * Test fixtures that redirect process-wide state for their own lifetime. TempRegistry points both
 * registry hives at subfolders of a temporary directory and resets the roots on destruction.
 * FakePath swaps PATH for an empty bin folder and restores the saved value afterwards.
 * installOpener writes an xdg-open shell script into that folder, and recorded() reads back what
 * the script wrote.
 */
#include "HelpFixtures.h"
#include <QDir>
#include <QFile>

namespace testsupport {

TempRegistry::TempRegistry()
{
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, dir_.path() + QStringLiteral("/user"));
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, dir_.path() + QStringLiteral("/machine"));
}

TempRegistry::~TempRegistry()
{
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, QString());
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, QString());
}

void TempRegistry::seed(platform::Hive hive, const QString &key, const QString &name, const QVariant &value)
{
    platform::Registry reg(hive);
    if (!reg.openKey(key, true))
        qFatal("TempRegistry: cannot create key %s", qPrintable(key));
    // Only a QVariant holding exactly int is written as a number; qint64, bool or double values go
    // through toString.
    if (value.typeId() == QMetaType::Int)
        reg.writeInteger(name, value.toInt());
    else
        reg.writeString(name, value.toString());
    reg.closeKey();
}

FakePath::FakePath() : oldPath_(qgetenv("PATH"))
{
    QDir(dir_.path()).mkpath(QStringLiteral("bin"));
    // PATH holds only the fixture's bin folder, so a command lookup finds nothing else.
    qputenv("PATH", binDir().toLocal8Bit());
}

FakePath::~FakePath()
{
    qputenv("PATH", oldPath_);
}

void FakePath::installOpener(int sleepSeconds)
{
    QFile f(openerPath());
    if (!f.open(QIODevice::WriteOnly))
        qFatal("FakePath: cannot write %s", qPrintable(openerPath()));
    // The script sets its own PATH so that mv, sleep and touch still resolve. Writing to .tmp and
    // then renaming makes the record file appear whole, so recorded() never reads a half-written
    // list.
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "PATH=/usr/bin:/bin\n"
                                          "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '%1.tmp'\n"
                                          "mv '%1.tmp' '%1'\n"
                                          "sleep %2\n"
                                          "touch '%3'\n")
                               .arg(recordFile())
                               .arg(sleepSeconds)
                               .arg(doneFile());
    f.write(script.toLocal8Bit());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList FakePath::recorded() const
{
    QFile f(recordFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    // A trailing newline leaves an empty last element, which is dropped here: "2\na\nb\n" gives
    // the three lines "2", "a", "b".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace testsupport
