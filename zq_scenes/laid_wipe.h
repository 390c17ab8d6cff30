#pragma once

// The wipe that reveals a text, laid straight into the picture. Under a turned card Qt fills the
// wipe's gradient through its general path and hands the blend to its thread pool a dozen times a
// frame; the wipe only scales what is already there, a row at a time.

#include <QPainter>
#include <QRectF>

namespace zq {

// Lays what painter.fillRect(area, g) draws with DestinationOut, for a linear gradient g running
// along the area's x from clear at area.left() to opaque at area.left() + fade (padded). Only for a
// picture that is clear about the area's top, bottom and right sides, as a layer holding nothing but
// the text is: their smoothed edges are not worked out. False, having drawn nothing, where the
// painter draws at an opacity, under a perspective, or on no known premultiplied picture, or the
// fade is under 32 device pixels long: the caller then fills with Qt. Each pixel lands within a level of Qt's fill.
bool layWipe(QPainter &painter, const QRectF &area, double fade);

} // namespace zq
