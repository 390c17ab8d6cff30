#pragma once

// A solid colour's fill, rendered by our own scan converter (coverage_raster.h) and blended run
// by run straight into the picture the painter draws on.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QList>
#include <QPen>

namespace zq::kit {

// QPainter::fillPath(path, colour) as it looks, with the blend on the drawing thread and no
// picture between: Qt's scan conversion costs about a microsecond a row of a shape and hands
// large blends to its thread pool; here the same outline is converted once and each run of one
// coverage is blended as Qt blends it. False, with nothing drawn, where that does not
// hold (no known picture or a clip that is not a rectangle, another composition mode, an opacity,
// no anti-aliasing, the literal drawing, a path too large for the rasterizer): the caller draws
// with Qt.
// `pieces`, when there are any, are the path's shapes that lie apart: each is rendered on its own,
// within its own box.
bool solidFill(QPainter &painter, const QPainterPath &path, const QColor &colour, const QList<QPainterPath> &pieces = {});

// `length` pixels under one premultiplied colour, blended as Qt blends a solid SourceOver fill.
void solidRun(uint *line, int length, uint premultiplied);

// True where solidFill can draw at all with this painter as it stands.
bool solidPainter(QPainter &painter);

// The outline QPainter::strokePath(path, pen) fills, for a solid pen wider than a device pixel and
// a half (thinner ones Qt draws as it likes best); an empty path otherwise.
QPainterPath solidOutline(const QPainter &painter, const QPainterPath &path, const QPen &pen);

} // namespace zq::kit
