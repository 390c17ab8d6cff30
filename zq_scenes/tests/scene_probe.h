#pragma once

// Small probes the scene tests share: a plain avatar, and the way between window pixels and stage
// units for a frame.

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <cmath>
#include <cstdlib>

namespace zq::testing {

// A square of one colour: the sender whose pixels are easy to find.
inline QImage solidPicture(QColor colour, int side = 256)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The window pixel of a stage point for a frame of `size` zoomed by `zoom` (no camera).
inline QPointF stageToPixel(QSizeF size, double zoom, QPointF stage)
{
    const StageFit fit = fitStage(size);
    return {fit.offsetX + fit.scale * (720 + zoom * (stage.x() - 720)), fit.offsetY + fit.scale * (450 + zoom * (stage.y() - 450))};
}

// The stage x of a window pixel column.
inline double pixelToStageX(QSizeF size, double zoom, double x)
{
    const StageFit fit = fitStage(size);
    return 720 + ((x - fit.offsetX) / fit.scale - 720) / zoom;
}

inline bool near(QRgb pixel, QColor want, int tolerance)
{
    return std::abs(qRed(pixel) - want.red()) <= tolerance && std::abs(qGreen(pixel) - want.green()) <= tolerance
           && std::abs(qBlue(pixel) - want.blue()) <= tolerance;
}

// Pixels within `tolerance` of a colour, and the mean x of those.
struct ColourPatch {
    int count = 0;
    double meanX = 0;
};
inline ColourPatch findColour(const QImage &image, QColor want, int tolerance)
{
    ColourPatch patch;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixel(x, y), want, tolerance)) {
                ++patch.count;
                sum += x;
            }
    if (patch.count > 0)
        patch.meanX = sum / patch.count;
    return patch;
}

} // namespace zq::testing
