/*
 * Turns cell bytes into the text a grid shows, as hex or UTF-8 cut to a bounded length.
 * CellDecoder remembers values of at least rememberFrom bytes: their validity is keyed by address
 * and size, and only the last decoded text is kept.
 */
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
    // UTF-8 continuation bytes look like 10xxxxxx. If the byte at 1000 is one, n steps back to its
    // character's lead byte, so the shown prefix ends on a whole character.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
        --n; // cut before a character, not inside one
    return QString::fromUtf8(bytes.data(), qsizetype(n)) + ellipsis;
}

bool CellDecoder::isValid(std::string_view bytes) const
{
    const QByteArrayView v(bytes.data(), qsizetype(bytes.size()));
    if (bytes.size() < rememberFrom)
        return v.isValidUtf8();
    const auto it = valid_.constFind(bytes.data());
    // A hit counts only for the same size, so a value of another length later stored at that
    // address is checked again.
    if (it != valid_.constEnd() && it->first == bytes.size())
        return it->second;
    const bool ok = v.isValidUtf8();
    valid_.insert(bytes.data(), {bytes.size(), ok});
    return ok;
}

QString CellDecoder::text(std::string_view bytes) const
{
    if (bytes.size() < rememberFrom)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    if (bytes.data() != lastBytes_ || bytes.size() != lastSize_) {
        // This keeps a large old text and a large new one from being held at the same time.
        lastText_ = QString(); // the old text goes before the new one is made
        lastText_ = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        lastBytes_ = bytes.data();
        lastSize_ = bytes.size();
    }
    return lastText_;
}

void CellDecoder::clear()
{
    valid_.clear();
    lastBytes_ = nullptr;
    lastSize_ = 0;
    lastText_ = QString();
}

} // namespace db
