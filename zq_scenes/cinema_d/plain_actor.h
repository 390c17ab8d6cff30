#pragma once

#include "zq_scenes/cinema_d/turned_picture.h"
#include "zq_scenes/cinema_kit.h"

#include <optional>

namespace zq {

// kit::actor as it looks, with the picture laid by drawTurnedPicture where it can be (a figure with
// neither tint nor light; see turned_picture.h). The shadow is the kit's own kept shadow. Anything
// else, and the literal drawing, goes to kit::actor. `reach`: the scene's wholePixelReach.
void plainActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
                const kit::ActorStyle &style = {});

} // namespace zq
