#pragma once
#include "db/Connection.h"
#include <QString>
#include <QStringList>

namespace testsupport {

// The server modes that change how statements are read: the server's own, and the one where
// double quotes name things and backslashes are plain characters in strings.
inline QStringList serverModes()
{
    return {QString(), QStringLiteral("ANSI_QUOTES,NO_BACKSLASH_ESCAPES")};
}
inline QString modeTag(const QString &mode)
{
    return mode.isEmpty() ? QStringLiteral("default mode") : mode;
}

// Adds `mode` to one session's sql_mode while it lives, then gives the session the server's own
// mode back. Never global: other tests share the server.
class SessionMode {
public:
    SessionMode(db::Connection &c, const QString &mode) : conn_(c), on_(!mode.isEmpty())
    {
        if (on_)
            conn_.execute(QStringLiteral("set session sql_mode = concat(@@session.sql_mode, ',") + mode +
                          QStringLiteral("')"));
    }
    ~SessionMode()
    {
        if (!on_)
            return;
        try {
            conn_.execute(QStringLiteral("set session sql_mode = @@global.sql_mode"));
        } catch (...) { // a session that is gone starts in the server's mode anyway
        }
    }
    SessionMode(const SessionMode &) = delete;
    SessionMode &operator=(const SessionMode &) = delete;

private:
    db::Connection &conn_;
    bool on_;
};

} // namespace testsupport
