// The parade scene: the sender leads the characters through a small town with the message on a
// banner.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <QLinearGradient>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>

namespace zq {
namespace {

using namespace kit;

constexpr std::array<int, 4> kParadeColours{0xE8607D, 0xF2C46B, 0x6CB5A3, 0x8E7CC3};
constexpr std::array<int, 6> kHouseColours{0xF7C8D0, 0xFBE3B5, 0xCFE3D2, 0xE3D3EE, 0xF9D2BE, 0xCFE2F3};
// The sender's hand that holds the baton: across from the marchers' offset, and on the stage.
constexpr double kBatonHandX = 285, kBatonHandY = 728;

// The whole device pixels within `rect` (device units).
QRect wholePixels(const QRectF &rect)
{
    if (!(rect.width() > 1) || !(rect.height() > 1) || !(std::abs(rect.left()) < 1e6) || !(std::abs(rect.right()) < 1e6)
        || !(std::abs(rect.top()) < 1e6) || !(std::abs(rect.bottom()) < 1e6))
        return {};
    return QRect(QPoint(int(std::ceil(rect.left())), int(std::ceil(rect.top()))),
                 QPoint(int(std::floor(rect.right())) - 1, int(std::floor(rect.bottom())) - 1));
}

// One house drawn with its left edge at 0. Drawn afresh: a kept picture of it, laid on a zooming
// stage at a scale a little off its own, softens its sharp edges past what the literal picture allows.
// `hidden`: device pixels an opaque shape drawn later covers wholly (the banner's cloth), left out
// of the front and its windows.
void house(Canvas &canvas, int i, const QRect &hidden)
{
    const double h = 300 + (53 * i) % 130, y0 = 640 - h;
    const QColor c = rgb(kHouseColours[i % 6]);
    const QRectF front(QPointF(0, y0), QPointF(220, 640));
    QPainterPath body = newPath();
    body.addRect(front);
    const QTransform device = canvas.painter().deviceTransform();
    const QRect hole = hidden.isEmpty() || device.type() > QTransform::TxScale ? QRect() : hidden & wholePixels(device.mapRect(front));
    if (!hole.isEmpty()) {
        // Wound against the front, on whole pixels: a gap without a smoothed rim, within the
        // front's box, so the shade runs as before.
        const QRectF cut = device.inverted().mapRect(QRectF(hole));
        body.moveTo(cut.topLeft());
        body.lineTo(cut.bottomLeft());
        body.lineTo(cut.bottomRight());
        body.lineTo(cut.topRight());
        body.closeSubpath();
    }
    shade(canvas, body, mix(c, rgb(0xFFFFFF), 0.3), c);
    QPainterPath roof = newPath();
    roof.moveTo(-10, y0);
    roof.lineTo(110, y0 - 80);
    roof.lineTo(230, y0);
    roof.closeSubpath();
    // On the backdrop's rows: the houses stand apart, their roofs end where their neighbours begin.
    canvas->setRenderHint(QPainter::Antialiasing);
    if (!fillPath(canvas.painter(), roof, rgb(0xD98B7A, 0.85), {.rowsBelow = true}))
        fill(canvas, roof, rgb(0xD98B7A, 0.85));
    QPainterPath windows = newPath();
    for (int j = 0; j < 4; ++j) {
        const QRectF window(34 + 96 * (j % 2), y0 + 50 + 110 * (j / 2), 56, 70);
        if (hole.isEmpty() || !hole.contains(device.mapRect(window).toAlignedRect().adjusted(-1, -1, 1, 1)))
            windows.addRoundedRect(window, 8, 8);
    }
    if (windows.isEmpty())
        return;
    // On the body's rows, each of one colour.
    canvas->setRenderHint(QPainter::Antialiasing);
    if (!fillPath(canvas.painter(), windows, rgb(0xFFFFFF, 0.7), {.rowsBelow = true}))
        fill(canvas, windows, rgb(0xFFFFFF, 0.7));
}

// Every house front reaches down from this stage row or higher to the street's edge at 640.
constexpr double kLowestFront = 340;

double houseLeft(double bleedX, int i) { return -bleedX - 60 + 230 * i; }

// The backdrop where it can show: below the lowest front's top the opaque fronts and, from 640,
// the street cover it for good, so there only the pixels between and beside the fronts and the
// row the street's edge crosses are filled.
void backdropBehindHouses(const Shot &shot, double zoom, const QList<QColor> &colours)
{
    QPainter &painter = shot.canvas.painter();
    const StageFit fit = fitStage(shot.size);
    const QTransform base = painter.deviceTransform();
    if (literalDrawing() || !(fit.scale > 0) || base.type() > QTransform::TxScale || !(base.m11() > 0) || !(base.m22() > 0)
        || !std::isfinite(zoom) || zoom <= 0) {
        backdrop(shot, colours);
        return;
    }
    // The stage's transform as Stage sets it, on the device.
    const QTransform stage = stageTransform(fit, zoom);
    const QTransform toDevice = stage * base;
    const QRectF picture = base.mapRect(QRectF(QPointF(0, 0), shot.size));
    const double from = toDevice.map(QPointF(0, kLowestFront)).y(), edge = toDevice.map(QPointF(0, 640)).y();
    if (!(std::abs(from) < 1e6) || !(std::abs(edge) < 1e6) || !(std::abs(picture.right()) < 1e6) || !(std::abs(picture.bottom()) < 1e6)) {
        backdrop(shot, colours);
        return;
    }
    backdrop(shot, colours, {}, {.floorFrom = shotRow(shot, zoom, kLowestFront)});
    // From the row the fill above may have left in part down to the one the street's edge crosses.
    const int first = int(std::floor(from)), last = int(std::floor(edge));
    const QRect all = picture.toAlignedRect();
    QRegion open = QRegion(QRect(all.left(), first, all.width(), std::max(0, last - first + 1))) & all;
    const double bx = (shot.size.width() / fit.scale - 1440) / 2 + 60;
    for (int i = 0; i < 9; ++i) {
        const QRectF front = toDevice.mapRect(QRectF(QPointF(houseLeft(bx, i), kLowestFront), QPointF(houseLeft(bx, i) + 220, 640)));
        // The pixels a front covers wholly.
        open -= QRect(QPoint(int(std::ceil(front.left())), int(std::ceil(from))), QPoint(int(std::floor(front.right())) - 1, last - 1));
    }
    if (open.isEmpty())
        return;
    painter.save();
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(base.inverted() * world);
    painter.setClipRegion(open, Qt::IntersectClip);
    painter.setWorldTransform(world);
    backdrop(shot, colours);
    painter.restore();
}

// Whole pixels a pixel in from the edge of `inside` (stage units, surely within the cloth), where
// the cloth's smoothing cannot reach.
QRect underCloth(const QTransform &device, const QRectF &inside)
{
    if (!(inside.width() > 0) || !(inside.height() > 0))
        return {};
    const QRectF onDevice = device.mapRect(inside);
    if (!(onDevice.width() > 4) || !(onDevice.height() > 4))
        return {};
    return wholePixels(onDevice.adjusted(1, 1, -1, -1));
}

// The banner's soft shadow, the cloth `band` 14 lower. The cloth is painted opaque right after: the
// part of the shadow under `inside` (stage units, surely within the cloth) is left out, as the kit
// leaves out a card's.
void bannerShadow(Canvas &canvas, const QPainterPath &cloth, SaggingBand band, const QRectF &inside)
{
    const QPainterPath shape = cloth.translated(0, 14);
    const QColor colour = rgb(0x5A4A3A, 0.2);
    QPainter &painter = canvas.painter();
    const QTransform device = painter.deviceTransform();
    if (literalDrawing() || device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0)) {
        soft(canvas, shape, colour, 16);
        return;
    }
    const QRect covered = underCloth(device, inside);
    band.top += 14;
    band.bottom += 14;
    if (!layBandShadow(painter, band, 16, colour, {.covered = {covered}}))
        kit::softUnder(canvas, shape, colour, 16, covered);
}

void parade(const Shot &shot)
{
    const std::optional<PixelReach> reach = wholePixelReach(shot.canvas.painter());
    const double zoom = 1 + 0.035 * inOut(span(shot.time, 0, 6.6));
    backdropBehindHouses(shot, zoom, {rgb(0xFFF1D8), rgb(0xF3EED6), rgb(0xD9EAD2)});
    Stage stage(shot, zoom, 5.6);
    Canvas &canvas = shot.canvas;
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;

    const double m = 7.5 * t * motion;
    const double d = 1800 * (1 - outCubic(span(t, 0.3, 2.5)));
    const int n = int(std::min<qsizetype>(4, shot.characters.size()));
    const auto home = [n](int i) { return 500 + i * 760.0 / std::max(1, n - 1); };
    const double b = outBack(span(t, 2.3, 3.0));
    const double s = 6 * std::sin(0.5 * m);
    // The banner, once it rises: its poles' feet, top, and a box surely within its cloth.
    const double left = n >= 1 ? home(0) + d - 70 : 0, right = n >= 1 ? home(n - 1) + d + 70 : 0, centre = (left + right) / 2;
    const double g = 640 - 400 * b;
    const QRectF inside(QPointF(left + 2, g + std::max(0.0, (22 + s) / 2) + 2), QPointF(right - 2, g + 210 * b + std::min(0.0, (22 * b + s) / 2) - 2));

    stage.layer(
        [&] {
            const QTransform device = canvas.painter().deviceTransform();
            const QRect hidden = n >= 1 && b > 0 && !literalDrawing() && device.type() <= QTransform::TxScale
                                     ? underCloth(device, inside) : QRect();
            for (int i = 0; i < 9; ++i) {
                canvas.save();
                canvas.translate(houseLeft(bx, i), 0);
                house(canvas, i, hidden);
                canvas.restore();
            }
        },
        0.5);

    stage.layer(
        [&] {
            for (int i = 0; i < 2; ++i) {
                QPainterPath string = newPath();
                string.moveTo(-bx, 30 + 70 * i);
                string.quadTo(720, 200 + 60 * i, 1440 + bx, 30 + 70 * i);
                stroke(canvas, string, rgb(0x8A6A5A, 0.5), 3, {.sparse = true});
                const MeasuredPath measured(string);
                for (int j = 1; j <= 19; ++j) {
                    const auto [p, a] = measured.along(j / 20.0);
                    canvas.save();
                    canvas.translate(p.x(), p.y());
                    canvas.rotate(-a + 0.1 * std::sin(j + 2.2 * t * motion + i));
                    QPainterPath pennant = newPath();
                    pennant.moveTo(-20, 0);
                    pennant.lineTo(20, 0);
                    pennant.lineTo(0, 46);
                    pennant.closeSubpath();
                    fill(canvas, pennant, rgb(kParadeColours[(i + j) % 4]));
                    canvas.restore();
                }
            }
        },
        0.7);

    stage.layer(
        [&] {
            QPainterPath street = newPath();
            street.addRect(QRectF(QPointF(-bx, 640), QPointF(1440 + bx, 900 + by)));
            bandedShade(canvas, street.toFillPolygon(), rgb(0xE9DCC6), rgb(0xD9C8B0));
            QPainterPath dashes = newPath();
            for (int i = 0; i < 12; ++i)
                dashes.addRoundedRect(QRectF(-bx + 170 * i, 850, 100, 12), 6, 6);
            fill(canvas, dashes, rgb(0xFFFFFF, 0.5));

            // The confetti falls over the street but behind the banner and the marchers, never over the
            // banner's words.
            if (!shot.reduceMotion) {
                const double alpha = span(t, 1.6, 2.4);
                if (alpha > 0) {
                    const BeatScope beat(canvas, "confetti");
                    QPainterPath piece = newPath();
                    piece.addRect(QRectF(-8, -4, 16, 8));
                    for (int i = 0; i < 70; ++i) {
                        const double p = wrap(rnd(i, 2) + t * (0.1 + 0.1 * rnd(i, 1)), 1);
                        canvas.save();
                        canvas.translate(1440 * rnd(i, 3) + 40 * std::sin(14 * p + i), 960 * p - 40);
                        canvas.rotate(20 * p + i);
                        canvas.scale(1, std::cos(30 * p + i));
                        fill(canvas, piece, rgb(kParadeColours[i % 4], alpha));
                        canvas.restore();
                    }
                }
            }

            if (n >= 1 && b > 0) {
                for (double x : {left, right}) {
                    QPainterPath pole = newPath();
                    pole.moveTo(x, 640);
                    pole.lineTo(x + 0.3 * s, g);
                    stroke(canvas, pole, rgb(0x9A7A5A), 9, {.straight = true});
                }
                QPainterPath cloth = newPath();
                cloth.moveTo(left, g);
                cloth.quadTo(centre, g + 22 + s, right, g);
                cloth.lineTo(right, g + 210 * b);
                cloth.quadTo(centre, g + 232 * b + s, left, g + 210 * b);
                cloth.closeSubpath();
                bannerShadow(canvas, cloth, {left, right, g, 22 + s, g + 210 * b, 22 * b + s}, inside);
                shade(canvas, cloth, rgb(0xFFFDF6), rgb(0xFFF0DD));
                stroke(canvas, cloth, rgb(shot.partner ? 0xD1364B : 0x6CB5A3), 6);
                words(shot, {centre, g + 116 * b + 0.6 * s}, rgb(0x5D6750), right - left - 110, 180, span(t, 2.9, 3.8));
            }

            for (int i = 0; i < n; ++i) {
                const double u = std::sin(1.3 * i + m), a = std::abs(u);
                plainActor(canvas, reach, shot.characters[i], home(i) + d, 800, 250,
                      {.lift = -22 * a, .rot = 0.05 * u, .scaleX = 1 + 0.04 * (1 - a), .scaleY = 1 - 0.05 * (1 - a)});
            }

            const double u = std::sin(m), a = std::abs(u);
            const Hop hop = jump(t, 4.2, {.air = 0.7, .height = 90});
            const double q = 1 - span(t, 4.1, 4.3) * (1 - span(t, 5.0, 5.2));
            const double lift = hop.lift - 26 * a * q;
            plainActor(canvas, reach, shot.avatar, d + 230, 830, 340,
                  {.lift = lift, .rot = 0.05 * u, .scaleX = hop.scaleX, .scaleY = hop.scaleY});

            // The baton is gripped at its foot in the sender's hand and swings outwards, away from
            // the face.
            canvas.save();
            canvas.translate(d + kBatonHandX, kBatonHandY + lift);
            canvas.rotate(0.5 - 0.5 * u);
            canvas.translate(0, -60);
            QPainterPath baton = newPath();
            baton.moveTo(0, 60);
            baton.lineTo(0, -90);
            stroke(canvas, baton, rgb(0xFFFFFF), 8, {.straight = true});
            QPainterPath knob = newPath();
            knob.addEllipse(QPointF(0, -96), 13, 13);
            fill(canvas, knob, rgb(0xF2C46B));
            canvas.restore();
        },
        1);

    stage.end();
    vignette(shot, rgb(0x7A6A4A), 0.16);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(parade, zq::parade)
