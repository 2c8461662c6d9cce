#include "db/CellText.h"
#include <QByteArrayView>

namespace db {

namespace {
constexpr size_t shownTextBytes = 1000; // about a wide screen's worth of characters
constexpr size_t shownHexBytes = 256;
constexpr size_t rememberFrom = 4096;
const QChar ellipsis(0x2026);
} // namespace

QString shownText(std::string_view bytes, bool asHex)
{
    if (asHex) {
        const size_t n = std::min(bytes.size(), shownHexBytes);
        QString s =
            QStringLiteral("0x") + QString::fromLatin1(QByteArray(bytes.data(), qsizetype(n)).toHex().toUpper());
        if (n < bytes.size())
            s += ellipsis;
        return s;
    }
    if (bytes.size() <= shownTextBytes)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    size_t n = shownTextBytes;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n; // cut before a character, not inside one
    return QString::fromUtf8(bytes.data(), qsizetype(n)) + ellipsis;
}

bool Utf8Check::isValid(std::string_view bytes) const
{
    const QByteArrayView v(bytes.data(), qsizetype(bytes.size()));
    if (bytes.size() < rememberFrom)
        return v.isValidUtf8();
    const auto it = large_.constFind(bytes.data());
    if (it != large_.constEnd() && it->first == bytes.size())
        return it->second;
    const bool ok = v.isValidUtf8();
    large_.insert(bytes.data(), {bytes.size(), ok});
    return ok;
}

} // namespace db
