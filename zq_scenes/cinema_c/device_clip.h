#pragma once

// Where a painter may draw, in the device pixels of its picture; for the scenes of this folder that
// write straight into the picture.

#include <QPainter>
#include <QRect>

namespace zq {

// The painter's clip in device pixels, within `picture`: the whole picture without a clip. False
// (nothing known) unless the clip is one rectangle on whole pixels, whose edges cut no pixel.
bool clipOnDevice(QPainter &painter, const QRect &picture, QRect &clip);

} // namespace zq
