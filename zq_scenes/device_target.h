#pragma once

// The picture a painter's engine draws on, for the kit's helpers that write its pixels themselves.

#include <QImage>
#include <QPainter>
#include <QRect>

namespace zq {

struct DeviceTarget {
    QImage *image = nullptr; // null: not known, draw through the painter
    QRect clip;              // where the painter may draw, in the picture's pixels
};

// The 32-bit picture (premultiplied, or opaque as a window's backing store often is) behind the
// painter, also when it paints a widget, whose engine draws into its window's picture at the
// widget's offset; `clip` is the picture within the engine's clip (a widget's update area) and the
// painter's. Nothing is known unless each clip is one rectangle on whole pixels.
DeviceTarget deviceTarget(QPainter &painter);

// The same picture without the painter's own clip: `reach` is the picture within the engine's clip.
// Null when not known.
QImage *enginePicture(const QPainter &painter, QRect &reach);

} // namespace zq
