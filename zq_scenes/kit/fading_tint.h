#pragma once

// The sender's picture under a tint whose strength changes from frame to frame (the lanterns'
// dusk). The kit keeps one dressed picture per tint, which then makes a new pair of pictures of the
// picture's size in every frame and soon fills the kept-picture store.

#include "zq_scenes/kit/cinema_kit.h"

#include <QImage>

namespace zq {

// What the kit's actor lays on `image` for `style` (tint and light), mixed instead from the kit's
// kept pictures at no tint and at the tint's full strength, with and without the light: the tint and
// the light are both linear in the picture's pixels, so four kept pictures serve every strength of
// both (in steps of 1/128, under a level each). A style without a tint is the kit's own picture.
QImage fadingTintPicture(const QImage &image, const kit::ActorStyle &style, double size);

// The kit's actor, minus its shadow, drawn through fadingTintPicture; the kit's own actor while
// drawing literally.
void fadingTintActor(Canvas &canvas, const QImage &image, double x, double y, double size, const kit::ActorStyle &style);

} // namespace zq
