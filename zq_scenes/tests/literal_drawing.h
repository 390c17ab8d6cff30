#pragma once

// Comparing what the scenes draw with their kept pictures and reduced-resolution paths against the
// literal drawing of the same frame.

#include "zq_scenes/scene_sprites.h"
#include "zq_raster/raster.h"
#include "zq_testing/picture_difference.h"

#include <QImage>
#include <QString>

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

// A picture whose every pixel differs from its neighbours a little, so that a blend laid at the
// wrong place or with the wrong rounding shows.
inline QImage gradedBackdrop(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(30 + x / 2, 40 + y / 2, 90));
    return image;
}

} // namespace zq::testing
