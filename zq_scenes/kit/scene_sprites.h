#pragma once

#include "zq_raster/raster.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>

#include <functional>
#include <initializer_list>

namespace zq {

// Pictures that stay the same from frame to frame, drawn once and kept: the round glows of the
// scenes and the full-frame vignettes. A picture depends only on its key, never on what was drawn
// before, so a frame is the same whether its pictures were cached or made anew.
class SceneSprites {
public:
    // A glow: a disc of radius `radius` (the painter's units) about `centre`, the colour at its own
    // alpha in the middle, at 0.45 of it at 0.4 of the radius and clear at the rim, added to what
    // lies beneath (plus). Returns false when the painter's transform is not a plain turn and
    // scale, which a round picture cannot follow; the caller then paints the gradient itself.
    static bool drawGlow(QPainter &painter, const QColor &colour, const QPointF &centre, double radius);

    // A radial darkening over (0, 0, w, h) centred (w/2, 0.46 h) with `radius`, clear up to
    // `clearStop` of it, then rising linearly to the colour at `strength` at the rim and beyond.
    // `steady`: the strength stays the same through the show (one whose strength changes in every
    // frame is kept once and laid at its strength instead).
    static void drawVignette(QPainter &painter, const QSizeF &size, const QColor &colour, double strength,
                             double radius, double clearStop, bool steady = true);

    // A picture that is the same in every frame, drawn once at the device resolution of the
    // painter's current scale and kept under `id` (which must name everything the picture depends
    // on), then drawn at `opacity` under the painter's current transform. `bounds` (the painter's
    // units) holds everything `draw` paints, soft edges included.
    // A soft picture (`smooth` false) is placed without smoothing, which it cannot show.
    static void drawKept(QPainter &painter, quint64 id, const QRectF &bounds, double opacity,
                         const std::function<void(QPainter &)> &draw, bool smooth = true);
    // The picture drawKept lays: what `draw` paints over `bounds`, kept under `id` at the rung of a
    // ladder of scales (steps of 2^(1/16)) at or above `scale`, so that a slow zoom reuses it.
    // `made` is set to that rung.
    static const QImage &keptOnLadder(quint64 id, const QRectF &bounds, double scale,
                                      const std::function<void(QPainter &)> &draw, double &made);
    // Any picture kept under `id` (which must name everything it depends on), made by `make` the
    // first time it is asked for.
    static const QImage &kept(quint64 id, const std::function<QImage()> &make);
    // kept, as the raster's calls ask for it.
    static const PictureStore &store();
    // Folds values into a picture id.
    static quint64 idOf(std::initializer_list<double> values);

    // While the raster's literal drawing is on (literalDrawing), nothing is kept and every picture
    // is painted as it is asked for.

    // Drops every kept picture; the player does so when its show ends.
    static void clear();
    // Bytes held now, and the most the cache holds.
    static qint64 bytes();
    static constexpr qint64 kMaxBytes = 128LL * 1024 * 1024;
};

} // namespace zq
