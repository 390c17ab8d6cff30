#pragma once

// Drawing that something opaque covers in part later in the frame, left out where it is covered.

#include "zq_paint/canvas.h"

#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <array>

namespace zq::kit {

// Draws `draw` once clipped to each of the four device rectangles about `covered` (device pixels,
// which the caller paints opaque later), so that no pixel is drawn twice and the covered ones not
// at all; once, unclipped, where nothing is covered. Each clip is a rectangle of whole pixels,
// which keeps Qt's fast paths.
template <typename Draw>
void around(QPainter &painter, const QRect &covered, Draw &&draw)
{
    if (covered.isEmpty()) {
        draw();
        return;
    }
    const QRect reach = Canvas::reachableDeviceRect(painter);
    const std::array<QRect, 4> pieces{QRect(QPoint(reach.left(), reach.top()), QPoint(reach.right(), covered.top() - 1)),
                                      QRect(QPoint(reach.left(), covered.bottom() + 1), QPoint(reach.right(), reach.bottom())),
                                      QRect(QPoint(reach.left(), covered.top()), QPoint(covered.left() - 1, covered.bottom())),
                                      QRect(QPoint(covered.right() + 1, covered.top()), QPoint(reach.right(), covered.bottom()))};
    for (const QRect &piece : pieces) {
        if ((piece & reach).isEmpty())
            continue;
        painter.save();
        const QTransform world = painter.worldTransform();
        painter.resetTransform();
        // Set where the world transform is none: what is left (a widget's offset) maps it to the device.
        painter.setClipRect(painter.deviceTransform().inverted().mapRect(QRectF(piece)), Qt::IntersectClip);
        painter.setWorldTransform(world);
        draw();
        painter.restore();
    }
}

} // namespace zq::kit
