/*
 * Draws a note card: a blurred shadow, a rounded sheet shaded from a lighter top to its own
 * colour, an optional inner edge, then the words. A card that is not yet opaque, or a painter in
 * an unusual state, goes whole to kit::noteCard. Otherwise paper() lays the sheet and kit::words
 * writes over it, both given the same centre, turn and scale so they move as one.
 */
#include "zq_scenes/cinema_d/note_card.h"

#include "zq_scenes/cinema_d/run_fills.h"
#include "zq_scenes/cinema_kit_p.h"
#include "zq_scenes/scene_paths.h"
#include "zq_scenes/scene_sprites.h"

#include "zq_paint/colour.h"
#include "zq_paint/easing.h"

#include <QLinearGradient>

#include <algorithm>

namespace zq {
namespace {

// The kit's paper of a note card (its radius 28 and shadow 0.28), the same shadow kept under the
// same id.
void paper(Canvas &canvas, const QPointF &centre, double width, double height, const QColor &colour,
           const std::optional<QColor> &edge, double rot, double scale)
{
    constexpr double kRadius = 28;
    canvas.save();
    canvas.translate(centre.x(), centre.y());
    canvas.rotate(rot);
    canvas.scale(scale, scale);
    QPainter &painter = canvas.painter();
    // fillLinear refuses a painter without this hint, so it must be set before the fill below.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(-width / 2, -height / 2, width, height);
    auto shape = [](const QRectF &r, double radius) {
        QPainterPath p = newPath();
        p.addRoundedRect(r, radius, radius);
        return p;
    };
    const QColor shade = rgb(0x1E1228, 0.28);
    const quint64 bits = shade.rgba64();
    // The 64-bit colour enters the id as two 32-bit halves, since a double holds only 53 bits
    // exactly.
    kit::softUnder(canvas, shape(card.translated(0, 14), kRadius), shade, 22,
                   colour.alpha() == 255 ? kit::cardCover(painter.deviceTransform(), card, kRadius) : QRect(),
                   SceneSprites::idOf({0x70617065, width, height, kRadius, double(bits >> 32), double(bits & 0xFFFFFFFFu)}));
    QLinearGradient g(0, -height / 2, 0, height / 2);
    g.setColorAt(0, mix(colour, QColor(255, 255, 255), 0.35));
    g.setColorAt(1, colour);
    const QPainterPath paper = shape(card, kRadius);
    // fillLinear returns false before drawing anything, for instance when the colour is
    // translucent, so filling here never lays the sheet twice.
    if (!fillLinear(painter, paper, g))
        painter.fillPath(paper, g);
    // Inset by 7 with a radius of 28 - 7 = 21, the edge's corners stay concentric with the
    // sheet's.
    if (edge)
        kit::stroke(canvas, shape(card.adjusted(7, 7, -7, -7), kRadius - 7), *edge, 2);
    canvas.restore();
}

} // namespace

void noteCardByRuns(const Shot &shot, const QPointF &centre, const QColor &ink, double appear, double height, double width,
                    double reveal, const kit::NoteStyle &style)
{
    const QPainter &painter = shot.canvas.painter();
    // Written as a negation so that a NaN also takes the kit's path.
    if (!(appear > 0) || span(appear, 0, 0.35) < 1 || SceneSprites::literal() || painter.opacity() < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        kit::noteCard(shot, centre, ink, appear, height, width, reveal, style);
        return;
    }
    const double k = outBack(appear);
    paper(shot.canvas, centre, width, height, style.color, style.edge, style.rot, k);
    kit::words(shot, centre, ink, width - 90, height - 50, reveal, {.big = 58, .rot = style.rot, .scale = k});
}

} // namespace zq
