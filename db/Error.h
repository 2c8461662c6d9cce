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

} // namespace db
