/*
 * Checks text and bodies that arrive from outside against fixed forms. Each function works on its
 * argument alone, shares no state and calls none of the others, so they can be used in any order.
 * A value that does not fit gives false or an empty optional, never an exception or a repaired
 * guess.
 */
#include "backend/validation.h"

#include "zq_core/encoding.h"

#include <QJsonDocument>

namespace zq::backend {

bool isIdentifier(const QString &text)
{
    if (text.isEmpty() || text.size() > 128)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QString> normalizeEmail(const QString &text)
{
    const QString email = text.trimmed().toLower();
    if (email.size() < 3 || email.size() > 254)
        return std::nullopt;
    // Exactly one "@", with something on both sides: "a@b" passes with `at` = 1, while "@ab" fails
    // with 0.
    const qsizetype at = email.indexOf(u'@');
    if (at <= 0 || at != email.lastIndexOf(u'@') || at == email.size() - 1)
        return std::nullopt;
    for (QChar c : email) {
        if (c.isSpace() || c.unicode() < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'\\' || c == u'/' || c == u',')
            return std::nullopt;
    }
    const QString domain = email.mid(at + 1);
    if (domain.startsWith(u'.') || domain.endsWith(u'.') || domain.contains(QStringLiteral("..")))
        return std::nullopt;
    return email;
}

bool isHandle(const QString &text)
{
    // Upper-case letters fail here, so the caller lower-cases first.
    if (text.size() < 3 || text.size() > 20)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'.'))
            return false;
    }
    return true;
}

bool isBase64UrlOfLength(const QString &text, int bytes)
{
    // Refused before decoding, so the rule holds whatever the decoder itself would accept.
    if (text.contains(u'=') || text.contains(u'+') || text.contains(u'/'))
        return false;
    const auto decoded = base64UrlDecode(text);
    return decoded && decoded->size() == bytes;
}

std::optional<QJsonObject> jsonObjectBody(const QByteArray &body)
{
    // A blank body counts as an empty object, not as an error; callers must check for missing
    // fields themselves.
    if (body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace zq::backend
