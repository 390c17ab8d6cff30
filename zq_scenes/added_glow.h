#pragma once

// The kit's round glow, added straight into the picture the painter draws on: kit::glow takes it for
// its wide glows, and scenes whose glows span much of the window call it themselves.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRect>

#include <memory>

namespace zq {

// Adds the glow kit::glow(colour, x, y, r) draws (light of radius 1.6 r, the colour at its alpha in
// the middle, 0.45 of it at 0.4 of the radius, clear at the rim) by writing the sum into the
// painter's picture: about twice as fast as Qt adds the kit's stretched picture of a glow over 256
// device pixels in radius, and far cheaper than the kit's making a new picture for a glow whose
// size or strength changes in every frame. A steady glow of less than 256 pixels is cheaper with
// the kit, which then only copies its picture. `covered` (device pixels) is left alone: the caller
// paints it opaque right after. False, having drawn nothing, for a glow too small or too bright for
// its width, or where the painter does not draw on a premultiplied picture, clips other than by a
// rectangle of whole pixels, turns the glow out of round, or draws literally; the caller then
// draws the kit's.
bool addGlow(QPainter &painter, const QColor &colour, double x, double y, double r, const QRect &covered = {});

// The same light worked out at every pixel, for the glows addGlow leaves to the kit because their
// bright middle is narrow: exact, and cheaper than the kit's making a new picture whenever such a
// glow changes size or strength. False, having drawn nothing, where addGlow would be for any other
// reason than the glow's narrowness.
bool addGlowExactly(QPainter &painter, const QColor &colour, double x, double y, double r);

// addGlowExactly for a glow of any size, also one the kit keeps as a small picture of its exact
// place and strength: for small glows that move or flicker in every frame, which the kit would
// make a new picture for each time. Light narrower than a quarter of a pixel adds nothing.
bool addSmallGlow(QPainter &painter, const QColor &colour, double x, double y, double r);

// addGlow's light laid a band of rows at a time, so that several glows and what lies between them
// are laid over one band while its pixels are still at hand, before the next band.
class GlowInRows {
public:
    GlowInRows();
    ~GlowInRows();
    GlowInRows(GlowInRows &&) noexcept;
    GlowInRows &operator=(GlowInRows &&) noexcept;

    // Places the glow as addGlow would, drawing nothing yet; false where addGlow would leave it to
    // the kit. A glow that adds nothing is ready and adds nothing.
    bool prepare(QPainter &painter, const QColor &colour, double x, double y, double r);
    // Adds the light to device rows [top, bottom) of the picture the painter drew on when it was
    // prepared.
    void add(int top, int bottom) const;

private:
    struct Ready;
    std::unique_ptr<Ready> _ready;
};

} // namespace zq
