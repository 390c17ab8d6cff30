#pragma once

// Comparing what the scenes draw with their kept pictures and reduced-resolution paths against the
// literal drawing of the same frame.

#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"

#include "zq_testing/picture_difference.h"

#include <QImage>

#include <functional>
#include <utility>

namespace zq::testing {

// Draws once literally and once with every shortcut from a cold cache; hands back both, literal first.
inline std::pair<QImage, QImage> literalAndKept(const std::function<QImage()> &draw)
{
    setLiteralDrawing(true);
    const QImage literal = draw();
    setLiteralDrawing(false);
    SceneSprites::clear();
    const QImage kept = draw();
    return {literal, kept};
}

} // namespace zq::testing
