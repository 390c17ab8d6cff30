#pragma once

// A faint light added over a large convex shape (a projector's beam), written straight into the
// picture the painter draws on; for the scenes of this folder only.

#include <QColor>
#include <QPainter>
#include <QPolygonF>

namespace zq {

// Adds `colour` over the convex polygon as QPainter fills it with CompositionMode_Plus and no
// anti-aliasing: every pixel whose centre lies inside gets the premultiplied colour added, each
// channel held at 255. Qt adds one channel at a time and hands a tall shape's rows to its thread
// pool; here sixteen bytes are added at a time on the drawing thread. False, having drawn nothing,
// where the picture behind the painter or its clip is not known, the painter is at an opacity or
// its view is not affine, or the drawing is literal: the caller fills with Qt.
bool addConvex(QPainter &painter, const QPolygonF &convex, const QColor &colour);

} // namespace zq
