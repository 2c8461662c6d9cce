#pragma once
#include <QString>
#include <stdexcept>

namespace db {

// Every failure of the database layer: the text is exactly what the user is shown
// (the server's or the client library's message, or one of our own fixed texts).
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message, unsigned code = 0)
        : std::runtime_error(message.toUtf8().toStdString()), code_(code)
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
    unsigned code() const { return code_; } // server/client error number, 0 for our own
private:
    unsigned code_;
};

// Client-library error numbers for a session that went away while a statement was on its way or
// its reply was awaited (server gone, lost during the query, lost with more detail).
inline bool isLostSession(unsigned code)
{
    return code == 2006 || code == 2013 || code == 2055;
}

// The number our own error carries when the user cancelled the wait for a statement.
inline constexpr unsigned cancelledCode = 0x10001;

// A write that left for the server but whose reply never came back (the session was cut, or the
// user cancelled the wait): the server may or may not have carried it out. Such a write is never
// sent again on its own; the caller tells the user and shows what the server now holds.
class OutcomeUnknown : public Error {
public:
    using Error::Error;
};

} // namespace db
