/*
 * Converts codes between random bytes, their normal form and their grouped form, and decodes UTF-8
 * strictly. groupCode only cuts its input, so typed text goes through normalizeCode first.
 */
#include "zq_crypto/normalize_p.h"

#include "zq_crypto/crypto_error.h"
#include "zq_crypto/key_backup.h"

#include <QStringDecoder>

namespace zq::detail {

QString codeFromBytes(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    // 256 is a multiple of 32, so the mask favours no character. Byte 42 gives index 10, the
    // letter A.
    for (const char b : bytes)
        out += QLatin1Char(codeAlphabet[static_cast<uchar>(b) & 31]);
    return out;
}

QString groupCode(const QString &normal, std::initializer_list<int> groups)
{
    QString out;
    qsizetype at = 0;
    for (const int size : groups) {
        if (at)
            out += QLatin1Char('-');
        out += normal.mid(at, size);
        at += size;
    }
    return out;
}

QString normalizeCode(const QString &typed, qsizetype length, const QString &message)
{
    QString out;
    // Upper-casing comes first so that o, i and l reach the replacements below.
    for (const QChar c : typed.toUpper()) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        if (c == QLatin1Char('O'))
            out += QLatin1Char('0');
        else if (c == QLatin1Char('I') || c == QLatin1Char('L'))
            out += QLatin1Char('1');
        else
            out += c;
    }
    // Measured after separators are dropped, so grouped and ungrouped input count alike.
    if (out.size() != length)
        throw CryptoFormatError(message);
    const QLatin1StringView alphabet(codeAlphabet);
    for (const QChar c : out)
        if (!alphabet.contains(c))
            throw CryptoFormatError(message);
    return out;
}

QString decodeUtf8(const QByteArray &bytes, QLatin1StringView what)
{
    // Stateless makes a sequence cut off at the end an error instead of holding it for another
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw CryptoDataError(QStringLiteral("%1 is not UTF-8").arg(what));
    return text;
}

} // namespace zq::detail
