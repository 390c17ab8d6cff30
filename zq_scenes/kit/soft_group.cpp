/*
 * Draws a list of same-coloured blurred shapes as one stretched picture. softGroup measures the
 * blur in device pixels and, where it is too narrow or the painter does not suit, hands each path
 * to kit::soft instead. Otherwise each path is painted and blurred in a small picture of its own,
 * these are laid in list order onto a shared reduced picture, and that one is stretched over the
 * canvas in device pixels.
 */
#include "zq_scenes/kit/soft_group.h"

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/blur.h"
#include "zq_raster/raster.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zq::kit {
namespace {

// The blur's sigma in the reduced picture's pixels: finer pictures cost more, coarser ones show.
constexpr double kWorkingSigma = 1.6;

} // namespace

void softGroup(Canvas &canvas, const QList<QPainterPath> &paths, const QColor &colour, double sigma)
{
    QPainter &painter = canvas.painter();
    const QTransform toDevice = painter.deviceTransform();
    const QPointF scale = Canvas::deviceScale(painter);
    // Uneven scales are joined by their geometric mean: a sigma of 4 at scales 2 and 8 gives 4 *
    // sqrt(16) = 16. A sigma that is not finite becomes 0 and takes the one by one way below.
    const double deviceSigma = std::isfinite(sigma) ? std::max(0.0, sigma) * std::sqrt(scale.x() * scale.y()) : 0.0;
    if (literalDrawing() || colour.alpha() == 0 || deviceSigma < 1 || !(painter.opacity() > 0)
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        for (const QPainterPath &path : paths)
            soft(canvas, path, colour, sigma);
        return;
    }
    const double margin = 3 * deviceSigma + 2;
    // The reachable area grows by the blur's margin, since a shape just outside it still casts its
    // soft edge inside.
    const QRectF reach = QRectF(Canvas::reachableDeviceRect(painter)).adjusted(-margin, -margin, margin, margin);
    QRectF all;
    for (const QPainterPath &path : paths)
        all |= toDevice.mapRect(path.boundingRect()).adjusted(-margin, -margin, margin, margin) & reach;
    if (all.isEmpty() || !std::isfinite(all.width()) || !std::isfinite(all.height()))
        return;
    // Never below 1, so the picture is never finer than the device. A device sigma of 16 gives 10,
    // and a box 405 pixels wide then takes ceil(40.5) = 41.
    const double factor = std::max(1.0, deviceSigma / kWorkingSigma);
    const QRect aligned = all.toAlignedRect();
    const QSize small(std::max(1, int(std::ceil(aligned.width() / factor))), std::max(1, int(std::ceil(aligned.height() / factor))));
    // Device pixels to the reduced picture's.
    const QTransform toSmall = toDevice * QTransform::fromTranslate(-aligned.x(), -aligned.y()) * QTransform::fromScale(1 / factor, 1 / factor);
    QImage group(small, QImage::Format_ARGB32_Premultiplied);
    group.fill(Qt::transparent);
    {
        QPainter onGroup(&group);
        for (const QPainterPath &path : paths) {
            // Each shape's own blurred picture, over its own reach only.
            const QRect own = (toSmall.mapRect(path.boundingRect()).adjusted(-margin / factor, -margin / factor, margin / factor,
                                                                              margin / factor)
                               & QRectF(group.rect()))
                                  .toAlignedRect();
            if (own.isEmpty())
                continue;
            QImage piece(own.size(), QImage::Format_ARGB32_Premultiplied);
            piece.fill(Qt::transparent);
            {
                QPainter p(&piece);
                p.setRenderHint(QPainter::Antialiasing);
                p.setWorldTransform(toSmall * QTransform::fromTranslate(-own.x(), -own.y()));
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawPath(path);
            }
            gaussianBlur(piece, deviceSigma / factor);
            onGroup.drawImage(own.topLeft(), piece);
        }
    }
    // Stretched in bands of rows, as the kit's blurs are, so that the blend stays on this thread.
    painter.save();
    // After the reset, only the device's own transform remains; its inverse cancels that too, so
    // the rectangle below is in device pixels.
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The target is the rounded-up size times the factor, 410 rather than 405 in the case above,
    // so the shapes are not squeezed.
    drawImageInBands(painter, QRectF(aligned.topLeft(), QSizeF(small) * factor), group);
    painter.restore();
}

} // namespace zq::kit
