#pragma once

#include <QString>

namespace zq {

// User-perceived characters (grapheme clusters).
int graphemeCount(const QString &text);
// The first `max` user-perceived characters of the text.
QString graphemeCut(const QString &text, int max);
// At most `maxUnits` UTF-16 units, never ending on half a surrogate pair.
QString utf16Cut(const QString &text, int maxUnits);

} // namespace zq
