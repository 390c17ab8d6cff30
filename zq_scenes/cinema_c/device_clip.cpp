/*
 * Reads the painter's clip with its world transform reset, so that only the device's scale is left
 * to apply, and accepts it only as one rectangle on whole device pixels.
 */
#include "zq_scenes/cinema_c/device_clip.h"

#include <QRegion>
#include <QTransform>

namespace zq {

bool clipOnDevice(QPainter &painter, const QRect &picture, QRect &clip)
{
    clip = picture;
    if (!painter.hasClipping())
        return true;
    painter.save();
    painter.resetTransform();
    const QTransform toDevice = painter.deviceTransform(); // the device's pixel ratio alone
    const QRegion region = painter.clipRegion();
    const QRectF bounds = painter.clipBoundingRect();
    painter.restore();
    // A region holds whole numbers, so it differs from the bounds where a clip edge is fractional.
    if (region.rectCount() != 1 || QRectF(region.boundingRect()) != bounds || toDevice.type() > QTransform::TxScale)
        return false;
    const QRectF onDevice = toDevice.mapRect(bounds);
    const QRect whole = onDevice.toRect();
    if (QRectF(whole) != onDevice)
        return false;
    clip &= whole;
    return true;
}

} // namespace zq
