#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zq {

// Bytes on the wire: base64url without the trailing '='.
QString base64UrlEncode(const QByteArray &bytes);
// Accepts the text with or without padding; anything else that is not base64url gives nothing.
std::optional<QByteArray> base64UrlDecode(const QString &text);

// An identifier inside a preference key: everything outside [A-Za-z0-9-] becomes '_' and two
// upper-case hex digits per UTF-8 byte, so distinct identifiers never share a key.
QString escapeKeyPart(const QString &identifier);

// An identifier as exactly one relay path segment: percent-encodes everything but [A-Za-z0-9-_~],
// so "/", "." and ".." can never move the request elsewhere.
QString pathSegment(const QString &identifier);

} // namespace zq
