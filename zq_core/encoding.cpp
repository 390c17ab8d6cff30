/*
 * Converts bytes to and from base64url, and writes identifiers in two escaped ASCII forms that
 * work on their UTF-8 bytes. The functions share no state.
 */
#include "zq_core/encoding.h"

#include <QUrl>

namespace zq {

QString base64UrlEncode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> base64UrlDecode(const QString &text)
{
    QByteArray in = text.toLatin1();
    // Characters outside Latin-1 may be dropped or replaced: a drop changes the size and is caught
    // here, and a '?' fails the alphabet check below.
    if (text.size() != in.size())
        return std::nullopt;
    // Strips the padding first, so the length test below counts data characters only.
    while (in.endsWith('='))
        in.chop(1);
    for (const char c : in) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return std::nullopt;
    }
    if (in.size() % 4 == 1) // no whole byte fits in a single trailing character
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(in, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QString escapeKeyPart(const QString &identifier)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(identifier.size());
    for (const char c : identifier.toUtf8()) {
        // char may be signed, and a byte from 0x80 up would then give a negative index into hex.
        const auto u = static_cast<unsigned char>(c);
        // '_' is escaped as well, so "a_b" becomes "a_5Fb" and a '_' in the result always starts
        // an escape.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (keep) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1Char('_');
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 0xF]);
        }
    }
    return out;
}

QString pathSegment(const QString &identifier)
{
    // '.' is left alone by default, so it has to be named here: ".." becomes "%2E%2E".
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier, QByteArray(), QByteArray(".")));
}

} // namespace zq
