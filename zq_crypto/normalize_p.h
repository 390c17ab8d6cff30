#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

// Recovery keys and link codes: the same alphabet, the same forgiving reading, other lengths.
namespace zq::detail {

// One alphabet character per byte, from its low 5 bits.
QString codeFromBytes(const QByteArray &bytes);
// "ABCDEFGH…" cut into groups of the given sizes joined by "-".
QString groupCode(const QString &normal, std::initializer_list<int> groups);
// Upper-cases, drops white space and "-", reads O as 0 and I, L as 1; the result must be exactly
// `length` alphabet characters, else CryptoFormatError(message).
QString normalizeCode(const QString &typed, qsizetype length, const QString &message);
// Strict UTF-8, a CryptoDataError otherwise.
QString decodeUtf8(const QByteArray &bytes, QLatin1StringView what);

} // namespace zq::detail
