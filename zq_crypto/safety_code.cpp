/*
 * Hashes a label and both sets of public keys, in an order that does not depend on the arguments,
 * then prints twelve five-digit groups drawn from the digest.
 */
#include "zq_crypto/safety_code.h"

#include "zq_core/encoding.h"
#include "zq_crypto/labels.h"

namespace zq {

QString safetyCode(const PublicKeys &a, const PublicKeys &b)
{
    // The order is that of the base64url texts, not of the raw bytes; changing it would change
    // existing codes.
    const bool swap = base64UrlEncode(a.sig()) > base64UrlEncode(b.sig());
    const PublicKeys &first = swap ? b : a;
    const PublicKeys &second = swap ? a : b;

    QByteArray input(labels::safety.data(), static_cast<qsizetype>(labels::safety.size()));
    input += first.sig() + first.enc() + second.sig() + second.enc();
    const QByteArray h = sha256(input);
    const auto at = [&h](int i) { return static_cast<quint32>(static_cast<uchar>(h.at(i % 32))); };

    QString code;
    for (int g = 0; g < 12; ++g) {
        if (g == 4 || g == 8)
            code += QLatin1Char('\n');
        else if (g)
            code += QLatin1Char(' ');
        // The third index wraps at 32: group 4 reads bytes 8, 9 and 0.
        const quint32 number = at(2 * g) * 65536 + at(2 * g + 1) * 256 + at(2 * g + 24);
        code += QStringLiteral("%1").arg(number % 100000, 5, 10, QLatin1Char('0'));
    }
    return code;
}

} // namespace zq
