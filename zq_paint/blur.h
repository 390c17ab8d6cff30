#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <functional>

namespace zq {

// Blurs a premultiplied ARGB image in place with a Gaussian of `sigma` pixels (separable, pixels
// beyond the edges read as transparent).
void gaussianBlur(QImage &image, double sigma);

// Draws what `draw` paints (in the painter's current units, inside `bounds`) under a Gaussian blur
// of `sigma` in the same units, composited with the painter's opacity, composition mode and clip.
// Large blurs are computed on a downsampled picture, which a blur that wide cannot tell apart; the
// picture is made fine enough that the blur runs at `workingSigma` pixels there (a larger one is
// slower and closer to the full-resolution blur). `covered` (device pixels) is where the caller paints
// an opaque shape right after, over the blur: the blur may leave that area as it is. A non-zero
// `keep` says that what `draw` paints, seen from the top-left corner of `bounds`, depends on nothing
// but `keep`: the reduced blur is then kept for that id, turn and scale, and laid wherever `bounds`
// lies, between whole pixels too.
void drawBlurred(QPainter &painter, const QRectF &bounds, double sigma, const std::function<void(QPainter &)> &draw,
                 double workingSigma = 2.5, const QRect &covered = {}, quint64 keep = 0);
// Drops the reduced blurs kept by drawBlurred.
void dropKeptBlurs();

// A filled shape under a normal blur of `sigma` (the canvas units); sigma 0 is a plain fill.
void softFill(QPainter &painter, const QPainterPath &path, const QBrush &brush, double sigma, double workingSigma = 2.5);
// A stroked shape under a normal blur of `sigma`.
void softStroke(QPainter &painter, const QPainterPath &path, const QPen &pen, double sigma);

} // namespace zq
