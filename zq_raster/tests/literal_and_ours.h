#pragma once

// Holding a raster call to Qt's own drawing of the same thing.

#include "zq_raster/raster.h"
#include "zq_testing/picture_difference.h"

#include <QImage>

#include <functional>
#include <utility>

namespace zq::testing {

// Draws once literally (Qt's own drawing) and once by the raster; hands back both, literal first.
inline std::pair<QImage, QImage> literalAndOurs(const std::function<QImage()> &draw)
{
    QImage literal;
    {
        const LiteralDrawing on;
        literal = draw();
    }
    return {literal, draw()};
}

} // namespace zq::testing
