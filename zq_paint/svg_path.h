#pragma once

#include <QPainterPath>
#include <QString>

#include <optional>

namespace zq {

// Reads SVG path data (M L H V Q T C S A Z, absolute and relative) into a path with the nonzero
// (winding) fill rule that SVG and the drawings assume. Elliptical arcs follow the SVG rules.
// Returns nothing and sets `error` (when given) for malformed data; a path is never half-read.
std::optional<QPainterPath> parseSvgPath(const QString &data, QString *error = nullptr);

// The path of trusted constant data written in the code; malformed data gives an empty path.
QPainterPath svgPath(const char *data);

} // namespace zq
