/*
 * Draws a turned paper card in layers from back to front: shadow, gradient face, optional edge
 * line and, for a note, its words. slantedNoteCard turns the entrance progress into an opacity and
 * a scale, opens a layer while the card is translucent, and has slantedPaper draw the card inside
 * it. Card and words get the same centre, turn and scale, so they move as one. Under literal
 * drawing both functions hand over to the kit's own versions.
 */
#include "zq_scenes/cinema_b/slanted_card.h"

#include "zq_scenes/cinema_b/gradient_fill.h"
#include "zq_scenes/cinema_kit_p.h"
#include "zq_scenes/scene_sprites.h"

#include "zq_paint/geometry.h"

#include <QLinearGradient>

#include <algorithm>

namespace zq::kit {
namespace {

QPainterPath card(const QRectF &r, double radius)
{
    QPainterPath p = newPath();
    p.addRoundedRect(r, radius, radius);
    return p;
}

} // namespace

void slantedPaper(Canvas &canvas, const QPointF &centre, double width, double height, const PaperStyle &style)
{
    if (SceneSprites::literal()) {
        paper(canvas, centre, width, height, style);
        return;
    }
    // From here to the restore, the origin is the card's middle and lengths are in unscaled card
    // units, so shadow, face and edge all turn and grow together.
    canvas.save();
    canvas.translate(centre.x(), centre.y());
    canvas.rotate(style.rot);
    canvas.scale(style.scale, style.scale);
    const QRectF box(-width / 2, -height / 2, width, height);
    if (style.shadow > 0) {
        // An opaque card hides most of its shadow: that part is left out.
        const QPainter &p = canvas.painter();
        // Leaving shadow out is right only where the face fully replaces what lies under it; a
        // translucent colour, a lower opacity or another composition mode would let the gap show
        // through.
        const bool hides = style.color.alpha() == 255 && p.opacity() >= 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver;
        const QColor shade = rgb(0x1E1228, style.shadow);
        // A double holds 53 bits exactly, so the 64-bit colour goes into the key as two 32-bit
        // halves; whole, close shades could round to the same key.
        const quint64 bits = shade.rgba64();
        softUnder(canvas, card(box.translated(0, 14), style.radius), shade, 22,
                  hides ? cardCover(p.deviceTransform(), box, style.radius) : QRect(),
                  SceneSprites::idOf({0x70617065, width, height, style.radius, double(bits >> 32), double(bits & 0xFFFFFFFFu)}));
    }
    QLinearGradient g(0, -height / 2, 0, height / 2);
    g.setColorAt(0, mix(style.color, QColor(255, 255, 255), 0.35));
    g.setColorAt(1, style.color);
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = card(box, style.radius);
    if (!gradientFill(p, shape, g))
        p.fillPath(shape, g);
    // The corner radius shrinks by the same 7 as the inset, keeping the line parallel to the rim:
    // 28 gives 21, and anything under 7 gives square corners.
    if (style.edge)
        stroke(canvas, card(box.adjusted(7, 7, -7, -7), std::max(0.0, style.radius - 7)), *style.edge, 2);
    canvas.restore();
}

void slantedNoteCard(const Shot &shot, const QPointF &centre, const QColor &ink, double appear, double height, double width,
                     double reveal, const NoteStyle &style)
{
    if (SceneSprites::literal()) {
        noteCard(shot, centre, ink, appear, height, width, reveal, style);
        return;
    }
    // Written as a negation so that a NaN also draws nothing.
    if (!(appear > 0))
        return;
    Canvas &canvas = shot.canvas;
    const double opacity = span(appear, 0, 0.35);
    const double k = outBack(appear);
    // While the card fades in it needs a layer, bounded to the card, its shadow and its blur.
    const bool layered = opacity < 1;
    // Fading shadow, face and words one by one would let each show through the next; the layer
    // fades them as one picture.
    if (layered) {
        // Repeats slantedPaper's translate, rotate and scale in the same order, so the layer's
        // bounds follow the card at whatever k it has.
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotateRadians(style.rot);
        turn.scale(k, k);
        // This comes to 102 units a side: a card 400 wide gets a layer 604 wide before turning and
        // scaling.
        const double margin = 4 * 22 + 14;
        const QRectF reach(-width / 2 - margin, -height / 2 - margin, width + 2 * margin, height + 2 * margin);
        canvas.beginLayer(opacity, QPainter::CompositionMode_SourceOver, turn.mapRect(reach));
    }
    slantedPaper(canvas, centre, width, height, {.color = style.color, .edge = style.edge, .radius = 28, .rot = style.rot, .scale = k});
    // The words get a box smaller than the card: 400 by 200 leaves them 310 by 150.
    words(shot, centre, ink, width - 90, height - 50, reveal, {.big = 58, .rot = style.rot, .scale = k});
    if (layered)
        canvas.endLayer();
}

} // namespace zq::kit
