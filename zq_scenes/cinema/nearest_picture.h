#pragma once

// A picture laid turned and scaled without smoothing, as QPainter::drawImage lays it with
// SmoothPixmapTransform off, into rows chosen by the caller: a soft picture's blur cannot show its
// texels, and Qt hands such a turned blend to its thread pool, which on one busy core costs more
// than the blend.

#include <QImage>
#include <QRect>
#include <QTransform>

namespace zq {

// Lays the premultiplied `picture` with SourceOver onto `canvas` (32 bits a pixel)
// under `toDevice` (the picture's pixels to the canvas's; turned and scaled, neither sheared nor
// mirrored), within `area` of the canvas only: each pixel takes the texel under its centre. At a
// `level` below 255 each texel is first scaled by level / 255 as byteMul rounds, as Qt lays a
// picture at an opacity (level = 255 · round(256 · opacity) / 256, truncated). False, with nothing
// drawn, for a picture or canvas of another format or a transform it does not take.
bool layNearestPicture(QImage &canvas, const QRect &area, const QImage &picture, const QTransform &toDevice, uint level = 255);

} // namespace zq
