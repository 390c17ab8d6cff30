/*
 * Makes random values and hashes on top of libsodium. randomBytes feeds the tokens and UUIDs,
 * while digits and invite codes draw each character with randombytes_uniform. sha256 underlies
 * both tokenHash and pkceChallenge, and passwords take the separate, deliberately slow
 * crypto_pwhash route. initSodium has to succeed before the rest is used.
 */
#include "backend/secrets.h"

#include "zq_core/encoding.h"

#include <sodium.h>

namespace zq::backend {

bool initSodium()
{
    // sodium_init gives 0 the first time and 1 when already initialised, so repeated calls also
    // succeed; only a negative result is failure.
    return sodium_init() >= 0;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    randombytes_buf(bytes.data(), static_cast<size_t>(count));
    return bytes;
}

QString randomToken()
{
    return base64UrlEncode(randomBytes(32));
}

QString randomDigits(int digits)
{
    QString out;
    // Digits are drawn one by one into text, so leading zeros survive: 0042 is a possible
    // four-digit code.
    for (int i = 0; i < digits; ++i)
        out.append(QChar(u'0' + static_cast<char16_t>(randombytes_uniform(10))));
    return out;
}

QString randomInviteCode(int length)
{
    static const char alphabet[] = "ABCDEFGHJKMNPQRSTVWXYZ23456789";
    // Leaves out the terminating NUL, which sizeof counts; otherwise it could be drawn into a
    // code.
    const auto size = static_cast<uint32_t>(sizeof(alphabet) - 1);
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[randombytes_uniform(size)]));
    return out;
}

QString randomUuid()
{
    QByteArray b = randomBytes(16);
    // Bytes 6 and 8 carry the version and variant bits: 0x9C becomes 0x4C here, and 0xFF becomes
    // 0xBF below.
    b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
    b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(b.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

QByteArray sha256(const QByteArray &data)
{
    QByteArray out(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(out.data()),
                       reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<unsigned long long>(data.size()));
    return out;
}

// There is no salt, so the same token always gives the same text and can be found by an equality
// query.
QString tokenHash(const QString &token)
{
    return QString::fromLatin1(sha256(token.toUtf8()).toHex());
}

QString pkceChallenge(const QString &verifier)
{
    return base64UrlEncode(sha256(verifier.toUtf8()));
}

QString hashPassword(const QString &password, HashCost cost)
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const unsigned long long ops = cost == HashCost::standard ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                              : crypto_pwhash_argon2id_OPSLIMIT_MIN;
    const size_t mem = cost == HashCost::standard ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                  : crypto_pwhash_argon2id_MEMLIMIT_MIN;
    // The resulting text carries its own salt and cost, so verifyPassword needs neither, and
    // hashing one password twice gives different texts.
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), ops, mem) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &stored, const QString &password)
{
    if (stored.isEmpty())
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

bool sameSecret(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // sodium_memcmp takes a single length for both buffers, so unequal sizes must be settled
    // first.
    if (x.size() != y.size())
        return false;
    return sodium_memcmp(x.constData(), y.constData(), static_cast<size_t>(x.size())) == 0;
}

} // namespace zq::backend
