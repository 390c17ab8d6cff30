/*
 * Finds the image a painter draws into and the one device rectangle it may write, for code that
 * stores pixels directly. The system clip narrows the image's rect first, then the painter's own
 * clip; a clip that is not exactly one whole-pixel rectangle yields no image.
 */
#include "zq_raster/raster.h"

#include <QPaintEngine>
#include <QRegion>
#include <QTransform>

namespace zq {

QImage *enginePicture(const QPainter &painter, QRect &reach)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!painter.isActive() || !engine)
        return nullptr;
    auto *image = dynamic_cast<QImage *>(engine->paintDevice());
    if (!image || image->isNull()
        || (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32))
        return nullptr;
    reach = image->rect();
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() != 1)
            return nullptr;
        reach &= system.boundingRect();
    }
    return image;
}

DeviceTarget deviceTarget(QPainter &painter)
{
    QRect clip;
    QImage *image = enginePicture(painter, clip);
    if (!image)
        return {};
    if (painter.hasClipping()) {
        painter.save();
        // With the world transform gone, the clip is reported in coordinates that `toDevice` alone
        // maps to pixels.
        painter.resetTransform();
        const QTransform toDevice = painter.deviceTransform(); // the widget's offset and the pixel ratio alone
        const QRegion region = painter.clipRegion();
        const QRectF bounds = painter.clipBoundingRect();
        painter.restore();
        if (region.rectCount() != 1 || QRectF(region.boundingRect()) != bounds || toDevice.type() > QTransform::TxScale)
            return {};
        const QRectF onDevice = toDevice.mapRect(bounds);
        const QRect whole = onDevice.toRect();
        // At a pixel ratio of 1.5, a clip edge at 10 lands on 15 and passes; one at 11 lands on
        // 16.5 and is refused.
        if (QRectF(whole) != onDevice)
            return {};
        clip &= whole;
    }
    return {image, clip};
}

} // namespace zq
