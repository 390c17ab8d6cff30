#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

namespace zq {

// QPainter::drawImage(target, image) with smoothing, as it looks, for a figure's picture under a
// turned and stretched transform, blended on the drawing thread by our own bilinear sampling: Qt
// samples such a picture through its general transformed path and hands the blend to its thread
// pool, several times the cost. Only for a picture (premultiplied or not) whose outer two rows and
// columns are clear (so the smoothed rim of the target adds nothing), laid with SourceOver at full
// opacity onto the painter's 32-bit picture (a widget's too, see device_target.h). `reach` is what the painter's clip lets through, from wholePixelReach.
// False, with nothing drawn, where any of that does not hold (and under the literal drawing): the
// caller draws it with Qt.
// `wash`: a tint and a light laid atop the picture alone (SourceAtop), as the kit's figure has them.
struct PixelReach;
struct PictureWash;
bool drawTurnedPicture(
    QPainter &painter, const QRectF &target, const QImage &image, const PixelReach &reach, const PictureWash *wash = nullptr);

// A colour laid atop the picture, then a radial light (its colour at `lightAmount` in the middle,
// clear at `lightRadius`) about `lightAt`, in the units of the target.
struct PictureWash {
    std::optional<QColor> tint;
    QColor light;
    double lightAmount = 0;
    QPointF lightAt;
    double lightRadius = 0;
};

// The device pixels a painter reaches, on the image it paints on.
struct PixelReach {
    const QPaintDevice *device = nullptr;
    QRect area;
};
// The reach of a painter on an image whose clip is nothing but an upright rectangle on whole device
// pixels (or none); nothing otherwise. Asked where the transform is the one the clip was set under
// (a scene's start): under any other Qt gives the clip back with its corners up to half a pixel off.
// Drawing with it is right only while no clip is added.
std::optional<PixelReach> wholePixelReach(const QPainter &painter);

// The reach of a scene's painter as its frame begins, kept while the scene draws (paintCinema keeps
// it), for helpers drawn deep under the scene's transforms, where wholePixelReach knows nothing:
// Qt hands the clip back up to a pixel off there.
class FrameReach {
public:
    explicit FrameReach(const QPainter &painter);
    ~FrameReach();
    FrameReach(const FrameReach &) = delete;
    FrameReach &operator=(const FrameReach &) = delete;

    const QPainter *painter;
    std::optional<PixelReach> reach;
    bool clipped;
    QRectF clipBox; // in device pixels, while clipped
    FrameReach *outer;
};
// The kept reach while the painter's clip is still the one the frame began with (an upright
// rectangle within the pixel Qt loses); nothing once the scene has clipped further, or outside a
// scene.
std::optional<PixelReach> frameReach(const QPainter &painter);

} // namespace zq
