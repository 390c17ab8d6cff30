#pragma once

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QVector>

#include <functional>
#include <vector>

namespace zq::kit {

// QPainter::fillPath and strokePath as they look, with the blend kept on the drawing thread (see
// the approach in cinema_kit.h). A solid colour (an opaque one on shapes of up to a few hundred
// rows) is rendered by our scan converter and blended straight into the picture (solid_fill.h) where the
// painter allows it; what follows is the way of everything else. Qt's raster engine blends a batch of a hundred spans or more on
// its thread pool unless the colour is opaque, and a large anti-aliased shape comes in many such
// batches. Only a fill with Source is blended straight on: a translucent colour is laid with Source
// into a clear picture in device pixels, which is exactly its coverage times the colour, and that
// picture is then added 1:1 on whole pixels, which Qt also blends straight on. Small shapes, opaque
// colours, other brushes and composition modes, and the literal drawing go straight to the painter
// (gradients through an opaque coverage were measured slower: their fill stays as it is).
void fillOnThread(QPainter &painter, const QPainterPath &path, const QBrush &brush);
void strokeOnThread(QPainter &painter, const QPainterPath &path, const QPen &pen);

// Runs `draw` with Source into a clear picture over `box` (device pixels, the painter's transform
// and the given anti-aliasing) and adds the picture at its place: one on-thread blend for what
// `draw` lays, whatever its parts overlap. With a `cover` (disjoint rectangles inside `box` that
// hold all `draw` paints), only those are cleared and added: a few small shapes spread over the
// window, or a thin stroke across it, then cost their own size, not the window's.
void throughCoverage(QPainter &painter, const QRect &box, bool antialiased, const std::function<void(QPainter &)> &draw,
                     const QVector<QRect> &cover = {});

// The memory of the coverage pictures, kept from one use to the next: fresh memory of a whole
// window's size costs its pages every time. One user at a time: nothing drawn through it nests.
std::vector<uchar> &coverageScratch();

} // namespace zq::kit
