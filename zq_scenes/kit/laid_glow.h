#pragma once

#include "zq_paint/canvas.h"

#include <QColor>
#include <QImage>
#include <QRect>

namespace zq {

// kit::glow for a scene of many middling glows (a few dozen bulbs, a burst of sparks): the kit's
// picture of the glow at its size on the kit's ladder, kept at full strength, times the glow's
// strength and added into the picture the painter draws on with a saturating sum of bytes, which
// is what Qt's Plus of the kit's picture laid 1:1 on whole pixels comes to, within a level. Bulbs
// that flicker would have the kit make a new picture for nearly every strength and frame; here a
// size and colour has one, and no Qt state changes a glow. Made for one group of
// glows under one transform and clip: the painter's state is read once. Glows narrower than the
// kit's small-glow bound or wider than its stretched ones, a transform other than a shift and an
// even scale, a picture that is not premultiplied, a clip other than a rectangle of whole pixels and
// the literal drawing go to kit::glow.
class LaidGlows {
public:
    explicit LaidGlows(Canvas &canvas);

    void add(const QColor &colour, double x, double y, double r);

private:
    Canvas &_canvas;
    QImage *_image = nullptr; // null: every glow goes to the kit
    QRect _clip;
    double _scale = 0, _dx = 0, _dy = 0, _opacity = 1;
};

} // namespace zq
