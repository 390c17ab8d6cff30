#pragma once

// A backdrop of opaque rows with faint white glows added over it, both written into the picture in
// one pass. Many wide glows over most of the window cost one addition a pixel each where they
// overlap and a new kept picture whenever one flickers or the stage zooms; here the light of all of
// them is worked out on a coarse grid, summed, and added to the rows' colour as each pixel is
// written. The sum added once is the sum added glow by glow: light only adds, and a channel stops
// at white either way.

#include "zq_raster/raster.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QSizeF>

#include <optional>
#include <span>

namespace zq::kit {

// One glow as kit::glow draws it in white: the light's radius (1.6 r) and centre in device pixels,
// `strength` the colour's alpha, 0..1.
struct WhiteLight {
    QPointF centre;
    double radius = 0;
    double strength = 0;
};

class LitBackdrop {
public:
    // Where the painter, untransformed but for the shot's place on its device, can have
    // kit::backdrop(colours over (0, 0, size)) written with its lights: a 32-bit picture behind it,
    // a plain placement on whole pixels, no opacity or other blend, not the literal drawing. Null
    // otherwise: the caller then draws the backdrop and the glows the kit's way.
    static std::optional<LitBackdrop> on(QPainter &painter, const QSizeF &size);

    // kit::backdrop(colours, stops) with `lights` added; the painter's clip, as `on` found it, bounds
    // it.
    void paint(const QList<QColor> &colours, const QList<double> &stops, std::span<const WhiteLight> lights) const;

private:
    QImage *_image = nullptr;
    QRect _backdrop; // the backdrop's device pixels
    QRect _area;     // the part of it the clip lets through
};

} // namespace zq::kit
