// The space scene: nebulae, stars and a ringed planet; the sender floats in as an astronaut and a
// comet brings the message card to the middle of the stage.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/dressed_actor.h"
#include "zq_scenes/kit/measured_path.h"
#include "zq_paint/smooth_enlarge.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_raster/raster.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/blur.h"
#include "zq_paint/geometry.h"

#include <QLineF>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>


namespace zq {
namespace {

using namespace kit;

struct Nebula {
    double x, y, r;
    int colour;
};
constexpr Nebula kNebulae[] = {{260, 220, 340, 0x7A4FD0}, {1100, 640, 420, 0x2F8FB8}, {880, 160, 260, 0xD0507A}};

struct StarField {
    double depth;
    int count;
    double size;
    int channel;
};
constexpr StarField kFields[] = {{0.1, 150, 1.3, 1}, {0.25, 70, 2.1, 9}, {0.5, 26, 3.2, 17}};

struct Orbit {
    double radius, speed, planet;
    int colour;
    double start;
};
constexpr Orbit kOrbits[] = {{330, 0.5, 34, 0x7FD0C0, 0}, {430, 0.32, 54, 0xF2C46B, 2.2}, {540, 0.22, 26, 0xE889A8, 4.1}};

constexpr double kNebulaDepth = 0.05;

// The stage's zoom and pan at the pan's progress, as the stage sets them for the nebulae' depth: a
// stage point x lands on 720 + zoom · (x + depth · camX − 720) of the 1440 × 900 box.
QTransform nebulaStage(double pan)
{
    const double zoom = 1 + 0.05 * pan, camX = -70 * pan;
    return {zoom, 0, 0, zoom, zoom * (kNebulaDepth * camX - 720) + 720, 450 - 450 * zoom};
}

// The nebulae under `toDevice` (stage units to the picture's pixels) over `area`. Their light
// changes so slowly across the window that a coarse picture, the narrowest cloud's blur about ten
// of its pixels wide, stretched smoothly, is the same picture.
// `over`: the picture already holds the backdrop, and the light is laid over it.
void paintNebulae(QPainter &picture, const QTransform &toDevice, const QRect &area, bool over)
{
    const double scale = deviceScale(toDevice);
    const double step = std::max(1.0, 0.5 * 260 * scale / 10);
    const QSize coarse(int(std::ceil(area.width() / step)) + 3, int(std::ceil(area.height() / step)) + 3);
    const QPointF origin(area.x() - step, area.y() - step);
    QImage clouds(coarse, QImage::Format_ARGB32_Premultiplied);
    clouds.fill(Qt::transparent);
    {
        QPainter p(&clouds);
        p.setRenderHint(QPainter::Antialiasing);
        p.setWorldTransform(toDevice * QTransform::fromTranslate(-origin.x(), -origin.y()) * QTransform::fromScale(1 / step, 1 / step));
        for (const Nebula &n : kNebulae)
            softFill(p, circle(n.x, n.y, n.r), rgb(n.colour, 0.2), 0.5 * n.r, 10);
    }
    // Written straight into the kept picture where it is one (device pixels 1:1 at a whole offset).
    auto *image = dynamic_cast<QImage *>(picture.device());
    const QTransform t = picture.deviceTransform();
    const QPointF at = t.map(QPointF(area.topLeft()));
    if (!over && image && t.type() <= QTransform::TxTranslate && at == QPointF(QPoint(int(at.x()), int(at.y())))
        && image->rect().contains(QRect(QPoint(int(at.x()), int(at.y())), area.size()))) {
        smoothEnlarge(clouds, step, QPointF(step, step), *image, QPoint(int(at.x()), int(at.y())), area.size());
        return;
    }
    QImage light(area.size(), QImage::Format_ARGB32_Premultiplied);
    smoothEnlarge(clouds, step, QPointF(step, step), light, QPoint(0, 0), area.size());
    picture.save();
    picture.setCompositionMode(over ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source);
    picture.drawImage(QPointF(area.topLeft()), light);
    picture.restore();
}

const QList<QColor> &skyColours()
{
    static const QList<QColor> colours{rgb(0x070B24), rgb(0x161A46), rgb(0x2E2A66)};
    return colours;
}

// The backdrop of the shot, drawn under `shotTransform` (the painter's world transform before the
// stage was set up).
void sky(const Shot &shot, const QTransform &shotTransform)
{
    QPainter &painter = shot.canvas.painter();
    painter.save();
    painter.setWorldTransform(shotTransform);
    backdrop(shot, skyColours());
    painter.restore();
}

// The nebulae layer. The stage zooms and pans all through the show, but a cloud this soft changes
// by less than a level when the zoom is off by an eighth of the pan's range: the picture is kept
// at steps of a quarter of the pan, in device pixels, and only copied (a stretched full-window
// picture costs several times a copy; a fresh one costs its pages, so there are only five).
// The backdrop is drawn here, first: where the nebulae are copied, it is made into their picture,
// which is then opaque and only copied (laying the light over the sky once per picture instead of
// once per frame; the same blend, so the same pixels).
void nebulae(Canvas &canvas, const Stage &stage, double pan, const QTransform &shotTransform)
{
    QPainter &painter = canvas.painter();
    const QTransform device = painter.deviceTransform();
    const QRect area = Canvas::reachableDeviceRect(painter);
    if (literalDrawing() || device.type() > QTransform::TxScale || area.width() > 4096 || area.height() > 4096) {
        sky(stage.shot, shotTransform);
        // Each cloud fades out within two sigmas beyond its rim; only what can be seen is kept.
        const QRectF bounds = stage.all().adjusted(-20, -20, 20, 20) & QRectF(QPointF(-420, -460), QPointF(1940, 1480));
        SceneSprites::drawKept(painter, SceneSprites::idOf({0x6E6562, bounds.left(), bounds.top(), bounds.width(), bounds.height()}),
                               bounds, 1,
                               [](QPainter &picture) {
                                   Canvas inner(picture);
                                   // Made once a show: blurred on a finer picture than soft's, so that
                                   // the wide, faint clouds keep the literal light's smooth falloff.
                                   for (const Nebula &n : kNebulae) {
                                       if (literalDrawing())
                                           soft(inner, circle(n.x, n.y, n.r), rgb(n.colour, 0.2), 0.5 * n.r);
                                       else
                                           softFill(picture, circle(n.x, n.y, n.r), rgb(n.colour, 0.2), 0.5 * n.r, 10);
                                   }
                               },
                               false);
        return;
    }
    if (area.isEmpty()) {
        sky(stage.shot, shotTransform);
        return;
    }
    constexpr double kSteps = 4;
    const double near = std::round(pan * kSteps) / kSteps;
    const QTransform exact = nebulaStage(near) * nebulaStage(pan).inverted() * device;
    // Rounded, and the picture made from the rounded numbers, so that it depends on its id alone.
    auto round = [](double v, double unit) { return std::round(v / unit) * unit + 0.0; }; // no negative zero
    const double sx = round(exact.m11(), 1e-7), sy = round(exact.m22(), 1e-7);
    const double dx = round(exact.dx(), 1.0 / 1024), dy = round(exact.dy(), 1.0 / 1024);
    const QTransform toDevice(sx, 0, 0, sy, dx, dy);
    painter.save();
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    // The sky's place in device pixels, which its picture depends on.
    const QTransform skyToDevice = shotTransform * painter.worldTransform().inverted() * painter.deviceTransform();
    const Shot &shot = stage.shot;
    SceneSprites::drawKept(painter,
                           SceneSprites::idOf({0x6E6564, sx, sy, dx, dy, double(area.x()), double(area.y()), double(area.width()),
                                               double(area.height()), skyToDevice.m11(), skyToDevice.m22(), skyToDevice.dx(),
                                               skyToDevice.dy(), shot.size.width(), shot.size.height()}),
                           QRectF(area), 1,
                           [&](QPainter &picture) {
                               picture.save();
                               picture.setWorldTransform(skyToDevice * QTransform::fromTranslate(-area.x(), -area.y()));
                               Canvas under(picture);
                               backdrop(Shot{.canvas = under, .size = shot.size}, skyColours());
                               picture.restore();
                               paintNebulae(picture, toDevice, area, true);
                           },
                           false);
    painter.restore();
}

// The outline of an oval in short pieces that meet on flat ends, the picture of stroking it whole
// with `join`: Qt blends each piece on this thread through a picture of the piece's own small
// reach, where the whole outline would go to its thread pool or through a picture as large as the
// oval, nearly all of it empty.
void ovalInPieces(QPainter &p, const QRectF &oval, const QColor &colour, double width, Qt::PenJoinStyle join)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, join);
    constexpr int kPieces = 12;
    for (int i = 0; i < kPieces; ++i) {
        QPainterPath piece = newPath();
        piece.arcMoveTo(oval, 360.0 * i / kPieces);
        piece.arcTo(oval, 360.0 * i / kPieces, 360.0 / kPieces);
        strokeOnThread(p, piece, pen);
    }
    p.restore();
}

// The part of an oval inside a disc, as one polygon: both are convex, so it is the oval's outline
// where it lies in the disc and the disc's rim between where the outline leaves and comes back.
QPainterPath ovalInDisc(const QRectF &oval, const QPointF &centre, double radius)
{
    constexpr int kPoints = 256;
    const double a = oval.width() / 2, b = oval.height() / 2;
    const QPointF middle = oval.center();
    auto at = [&](int i) {
        const double theta = 2 * M_PI * (i % kPoints) / kPoints;
        return QPointF(middle.x() + a * std::cos(theta), middle.y() + b * std::sin(theta));
    };
    auto inside = [&](const QPointF &p) { return QLineF(centre, p).length() <= radius; };
    // Where the segment from p (inside) to q (outside), or back, meets the rim.
    auto crossing = [&](const QPointF &p, const QPointF &q) {
        const QPointF d = q - p, f = p - centre;
        const double A = QPointF::dotProduct(d, d), B = 2 * QPointF::dotProduct(f, d), C = QPointF::dotProduct(f, f) - radius * radius;
        const double root = std::sqrt(std::max(0.0, B * B - 4 * A * C));
        double t = (-B + root) / (2 * A);
        if (t < 0 || t > 1)
            t = (-B - root) / (2 * A);
        return p + std::clamp(t, 0.0, 1.0) * d;
    };
    QPolygonF shape;
    int start = 0;
    while (start < kPoints && !inside(at(start)))
        ++start;
    if (start == kPoints)
        return QPainterPath();
    double leftAt = 0;
    bool out = false;
    for (int k = 0; k < kPoints; ++k) {
        const QPointF p = at(start + k), q = at(start + k + 1);
        const bool pIn = inside(p), qIn = inside(q);
        if (pIn)
            shape.append(p);
        if (pIn && !qIn) {
            const QPointF x = crossing(p, q);
            shape.append(x);
            leftAt = std::atan2(x.y() - centre.y(), x.x() - centre.x());
            out = true;
        } else if (!pIn && qIn && out) {
            const QPointF x = crossing(q, p);
            double back = std::atan2(x.y() - centre.y(), x.x() - centre.x());
            // Along the shorter way round: the rim inside the oval.
            double sweep = std::remainder(back - leftAt, 2 * M_PI);
            const int steps = std::max(1, int(std::ceil(std::abs(sweep) / (M_PI / 180))));
            for (int j = 1; j < steps; ++j) {
                const double angle = leftAt + sweep * j / steps;
                shape.append(centre + radius * QPointF(std::cos(angle), std::sin(angle)));
            }
            shape.append(x);
            out = false;
        }
    }
    QPainterPath path;
    path.addPolygon(shape);
    path.closeSubpath();
    return path;
}

// A stroke of flat ends and mitred corners, as plainStroke draws it, blended on this thread.
void plainStrokeOnThread(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    if (literalDrawing()) {
        plainStroke(canvas, path, colour, width);
        return;
    }
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    strokeOnThread(p, path, QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.restore();
}

// An orbit, as kit::stroke draws it.
void orbit(Canvas &canvas, const QRectF &oval, const QColor &colour, double width)
{
    if (literalDrawing())
        stroke(canvas, zq::oval(oval.x(), oval.y(), oval.width(), oval.height()), colour, width);
    else if (colour.alpha() > 0 && width > 0 && !strokeOval(canvas.painter(), oval, colour, width))
        ovalInPieces(canvas.painter(), oval, colour, width, Qt::RoundJoin);
}

// A planet's ring, as plainStroke draws it.
void ring(Canvas &canvas, const QRectF &oval, const QColor &colour, double width)
{
    if (literalDrawing())
        plainStroke(canvas, zq::oval(oval.x(), oval.y(), oval.width(), oval.height()), colour, width);
    else if (colour.alpha() > 0 && width > 0)
        ovalInPieces(canvas.painter(), oval, colour, width, Qt::MiterJoin);
}

void space(const Shot &shot)
{
    Canvas &canvas = shot.canvas;
    const std::optional<PixelReach> reach = wholePixelReach(canvas.painter());
    const QTransform shotTransform = canvas.painter().worldTransform();
    const double pan = inOut(span(shot.time, 0, 6.6));
    Stage stage(shot, 1 + 0.05 * pan, 5.6, {.camX = -70 * pan, .camY = 0});
    if (!stage.visible()) {
        stage.end();
        sky(shot, shotTransform);
        return;
    }
    const double t = stage.time, motion = stage.motion, bx = stage.bleedX, by = stage.bleedY;

    // The nebulae never change: blurred once (downsampled, at sigma 130 to 210) and kept.
    stage.layer([&] { nebulae(canvas, stage, pan, shotTransform); }, kNebulaDepth);

    for (const StarField &field : kFields)
        stage.layer(
            [&] {
                const int k = field.channel;
                const double s = field.size;
                for (int i = 0; i < field.count; ++i) {
                    const double x = -bx - 100 + rnd(i, k) * (1640 + 2 * bx), y = -by + rnd(i, k + 1) * (900 + 2 * by);
                    const double twinkle = std::sin((1 + 2 * rnd(i, k + 2)) * t * motion + i);
                    const double m = 0.8 * rnd(i, k + 3);
                    const double alpha = (0.5 + 0.5 * twinkle) * span(t, m, m + 0.4);
                    if (!(alpha > 0))
                        continue;
                    // The dots are laid by their rims where their radius is two device pixels or more.
                    if (field.depth > 0.4)
                        sparkle(canvas, rgb(0xFFF4E0, alpha), x, y, 3 * s);
                    else if (const double r = (0.5 + rnd(i, k + 4)) * s; !layDisc(canvas.painter(), {x, y}, r, rgb(0xFFF4E0, alpha)))
                        fill(canvas, circle(x, y, r), rgb(0xFFF4E0, alpha));
                }
            },
            field.depth);

    stage.layer(
        [&] {
            const double cy = 1100 - 300 * outCubic(span(t, 0, 2.4));
            const QPainterPath planet = circle(250, cy, 300);
            QRadialGradient body(QPointF(150, cy - 130), 520);
            body.setColorAt(0, rgb(0xF4B183));
            body.setColorAt(0.5, rgb(0xC8607A));
            body.setColorAt(1, rgb(0x5A2E66));
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            if (!radialFill(p, planet, body.center(), body.radius(), body.stops()))
                p.fillPath(planet, body);
            // The bands as the planet clips them: each cut to the planet's disc, which costs far less
            // than filling through a clip of the disc's shape (the edges differ by a level or two).
            if (literalDrawing()) {
                canvas.save();
                canvas.clip(planet);
            }
            for (int i = 0; i < 5; ++i) {
                const double a = cy - 200 + 86 * i;
                const QPainterPath band = oval(-110, a - 17, 720, 34);
                fill(canvas, literalDrawing() ? band : ovalInDisc(QRectF(-110, a - 17, 720, 34), QPointF(250, cy), 300), rgb(0xFFFFFF, 0.08));
            }
            if (literalDrawing())
                canvas.restore();
            canvas.save();
            canvas.translate(250, cy);
            canvas.rotate(-0.3);
            for (const auto &[width, alpha] : {std::pair{900.0, 0.5}, std::pair{780.0, 0.3}})
                ring(canvas, QRectF(-width / 2, -0.1 * width, width, 0.2 * width), rgb(0xFFE3C0, alpha), 16);
            canvas.restore();
        },
        0.4);

    stage.layer(
        [&] {
            for (const Orbit &o : kOrbits) {
                const double theta = o.start + o.speed * t * motion;
                orbit(canvas, QRectF(760 - 1.5 * o.radius, 400 - 0.42 * o.radius, 3 * o.radius, 0.84 * o.radius), rgb(0xFFFFFF, 0.07), 1.5);
                const double px = 760 + 1.5 * o.radius * std::cos(theta), py = 400 + 0.42 * o.radius * std::sin(theta);
                QRadialGradient shine(QPointF(px - 0.3 * o.planet, py - 0.3 * o.planet), 1.6 * o.planet);
                shine.setColorAt(0, mix(rgb(o.colour), rgb(0xFFFFFF), 0.4));
                shine.setColorAt(1, mix(rgb(o.colour), rgb(0x000000), 0.45));
                QPainter &p = canvas.painter();
                p.setRenderHint(QPainter::Antialiasing);
                if (!radialFill(p, circle(px, py, o.planet), shine.center(), shine.radius(), shine.stops()))
                    p.fillPath(circle(px, py, o.planet), shine);
            }
        },
        0.6);

    stage.layer(
        [&] {
            const double c = outCubic(span(t, 0.3, 2.6));
            const double x = -220 + 550 * c + 14 * std::sin(0.7 * t) * motion, y = 560 + 22 * std::sin(1.1 * t) * motion;
            const double tilt = -0.5 + 0.42 * c + 0.06 * std::sin(0.8 * t) * motion;
            if (!shot.reduceMotion)
                for (int i = 0; i < 16; ++i) {
                    const double m = wrap(i / 16.0 + 0.6 * t, 1);
                    sparkle(canvas, rgb(0xFFF1C9, 0.9 * (1 - m)), x - 90 - 260 * m, y - 120 + 44 * std::sin(9 * m + i), 7 * (1 - m));
                }
            dressedActor(canvas, reach, shot.avatar, x, y, 330,
                  {.lift = 0,
                   .light = rgb(0xFFD9A0),
                   .lightAmt = 0.35,
                   .lightAt = QPointF(170, -290),
                   .rot = tilt,
                   .shadow = 0,
                   .scaleX = 1,
                   .scaleY = 1,
                   .tint = rgb(0x1A1F5A, 0.18)});
            canvas.save();
            canvas.translate(x, y);
            canvas.rotate(tilt);
            const QPainterPath helmet = circle(0, -226, 96);
            QRadialGradient glass(QPointF(-30, -260), 130);
            glass.setColorAt(0, rgb(0xFFFFFF, 0.05));
            glass.setColorAt(1, rgb(0xBFE3FF, 0.22));
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            // A translucent gradient this large Qt blends on its thread pool. In device pixels, where
            // the turned disc and its gradient are a disc and a gradient unturned, our own radial fill
            // lays it (or, where it cannot, Qt in bands of rows, blended on this thread).
            const QTransform toDevice = p.deviceTransform();
            const std::optional<double> round = roundScale(toDevice);
            if (literalDrawing() || !round) {
                p.fillPath(helmet, glass);
            } else {
                QRadialGradient onDevice(toDevice.map(glass.center()), glass.radius() * *round);
                onDevice.setStops(glass.stops());
                const QPolygonF disc = toDevice.map(helmet).toFillPolygon();
                p.save();
                p.resetTransform();
                p.setWorldTransform(p.deviceTransform().inverted());
                QPainterPath discPath;
                discPath.addPolygon(disc);
                discPath.closeSubpath();
                if (!radialFill(p, discPath, onDevice.center(), onDevice.radius(), onDevice.stops()))
                    bandedFill(p, disc, onDevice);
                p.restore();
            }
            plainStrokeOnThread(canvas, helmet, rgb(0xE6F3FF, 0.7), 5);
            QPainterPath highlight = newPath();
            addArc(highlight, QRectF(QPointF(-76, -306), QPointF(76, -154)), -2.4, 0.7, true);
            stroke(canvas, highlight, rgb(0xFFFFFF, 0.8), 6);
            canvas.restore();
        },
        1);

    const double f = inOut(span(t, 1.9, 3.2));
    if (f > 0 && f < 1) {
        // The comet ends where the card springs up; it is looked at in flight.
        const BeatScope beat(canvas, "comet");
        QPainterPath comet = newPath();
        comet.moveTo(1700, -80);
        comet.cubicTo(1300, 60, 1050, 150, 830, 340);
        const MeasuredPath measured(comet);
        for (int i = 0; i < 30 && f - 0.013 * i > 0; ++i) {
            const QPointF at = measured.along(f - 0.013 * i).first;
            glow(canvas, rgb(0xBFE3FF, 0.45 * (1 - i / 30.0)), at.x(), at.y(), 30 - 0.8 * i);
        }
        const QPointF head = measured.along(f).first;
        sparkle(canvas, rgb(0xFFFFFF), head.x(), head.y(), 40);
    }

    noteCard(shot, {830, 340 + 7 * std::sin(1.1 * t) * motion}, rgb(0x2E2A66), span(t, 3.1, 3.7), 270, 780, span(t, 3.6, 4.5),
             {.color = rgb(0xFFF7E6), .edge = rgb(0xD9C9F0), .rot = 0.02 + 0.012 * std::sin(0.7 * t) * motion});
    stage.end();
    vignette(shot, rgb(0x03041A), 0.5);
}

} // namespace
} // namespace zq

ZQ_CINEMA_SCENE(space, zq::space)
