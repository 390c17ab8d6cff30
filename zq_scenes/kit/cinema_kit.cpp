#include "zq_scenes/kit/cinema_kit.h"

#include "zq_raster/raster.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/dressed_picture.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/glow_sprite.h"
#include "zq_scenes/kit/kept_layouts_p.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/blur.h"
#include "zq_paint/geometry.h"
#include "zq_paint/path_measure.h"
#include "zq_paint/text_block.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <list>

namespace zq {

StageFit fitStage(const QSizeF &size)
{
    const double w = size.width(), h = size.height();
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return {};
    const double scale = std::min(w / 1440, h / 900);
    if (!std::isfinite(scale) || scale <= 0)
        return {};
    return {scale, (w - 1440 * scale) / 2, (h - 900 * scale) / 2};
}

namespace {

double bleed(double extent, double scale, double box)
{
    return scale > 0 ? (extent / scale - box) / 2 + 60 : 60;
}

} // namespace

QTransform stageTransform(const StageFit &fit, double zoom)
{
    QTransform stage;
    stage.translate(fit.offsetX, fit.offsetY);
    stage.scale(fit.scale, fit.scale);
    stage.translate(720, 450);
    stage.scale(zoom, zoom);
    stage.translate(-720, -450);
    return stage;
}

Stage::Stage(const Shot &shot, double zoom, double still, Camera camera)
    : shot(shot)
    , time(shot.reduceMotion ? still : shot.time)
    , motion(shot.reduceMotion ? 0 : 1)
    , camX(camera.camX)
    , camY(camera.camY)
    , width(shot.size.width())
    , height(shot.size.height())
    , scale(fitStage(shot.size).scale)
    , bleedX(bleed(width, scale, 1440))
    , bleedY(bleed(height, scale, 900))
{
    Canvas &canvas = shot.canvas;
    canvas.save();
    if (!visible()) {
        // No area to draw on: an empty clip keeps every layer from drawing anything.
        canvas.clip(QRectF());
        return;
    }
    const StageFit fit = fitStage(shot.size);
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = 1;
    canvas.painter().setWorldTransform(stageTransform(fit, zoom), true);
}

Stage::~Stage()
{
    end();
}

void Stage::end()
{
    if (!_open)
        return;
    _open = false;
    shot.canvas.restore();
}

namespace kit {

namespace {

QPainter &painterFor(Canvas &canvas)
{
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    return p;
}

} // namespace

namespace {

// Rows Qt blends on the drawing thread in one call: it hands a blend of 96 spans or more to its
// pool, and a row is one span, or three where a smoothed edge falls inside a pixel.
constexpr int kOnThreadRows = 64;
constexpr int kOnThreadRowsWithEdges = 31;
// Below this many rows a fill stays on the drawing thread anyway.
constexpr double kFewRows = 20;

} // namespace

void fillRect(QPainter &p, const QRectF &rect, const QBrush &brush)
{
    const QTransform device = p.deviceTransform();
    const QRectF onDevice = device.mapRect(rect);
    const bool opaque = brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
    if (literalDrawing() || opaque || onDevice.height() < kFewRows || device.type() > QTransform::TxScale || !(device.m22() > 0)) {
        p.fillRect(rect, brush);
        return;
    }
    // Bands that meet on whole device rows, where no smoothing of their edges can show.
    const double top = onDevice.top(), bottom = onDevice.bottom();
    const auto whole = [](double v) { return v == std::round(v); };
    const int rows = p.testRenderHint(QPainter::Antialiasing) && !(whole(onDevice.left()) && whole(onDevice.right()))
                         ? kOnThreadRowsWithEdges
                         : kOnThreadRows;
    for (double y = std::floor(top); y < bottom; y += rows) {
        const double from = std::max(top, y), to = std::min(bottom, y + rows);
        if (!(to > from))
            continue;
        const double a = (from - device.dy()) / device.m22(), b = (to - device.dy()) / device.m22();
        p.fillRect(QRectF(rect.left(), a, rect.width(), b - a), brush);
    }
}

void fill(Canvas &canvas, const QPainterPath &path, const QColor &colour)
{
    if (colour.alpha() == 0)
        return;
    fillOnThread(painterFor(canvas), path, colour);
}

void stroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width, const Hints &hints)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    QPainter &painter = painterFor(canvas);
    if (!strokePath(painter, path, colour, width, hints))
        strokeOnThread(painter, path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void shade(Canvas &canvas, const QPainterPath &path, const QColor &top, const QColor &bottom)
{
    const QRectF b = path.boundingRect();
    QLinearGradient g(b.center().x(), b.top(), b.center().x(), b.bottom());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainter &painter = painterFor(canvas);
    if (!linearFill(painter, path, g))
        painter.fillPath(path, g);
}

namespace {

// The blur at full resolution: the reference the reduced-resolution blur is compared with.
// The scenes' soft shapes cover large parts of the window, where a coarser picture shows its steps.
constexpr double kSoftWorkingSigma = 4.0;

void fullSoft(QPainter &painter, const QPainterPath &path, const QColor &colour, double sigma)
{
    const QTransform toDevice = painter.combinedTransform();
    const QPointF scale = Canvas::deviceScale(painter);
    const double deviceSigma = std::isfinite(sigma) ? std::max(0.0, sigma) * std::sqrt(scale.x() * scale.y()) : 0.0;
    if (deviceSigma < 0.05) {
        painter.fillPath(path, colour);
        return;
    }
    const double margin = 3 * deviceSigma + 2;
    QRectF area = toDevice.mapRect(path.boundingRect()).adjusted(-margin, -margin, margin, margin);
    area &= QRectF(Canvas::reachableDeviceRect(painter)).adjusted(-margin, -margin, margin, margin);
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return;
    const QRect aligned = area.toAlignedRect();
    QImage picture(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHints(painter.renderHints() | QPainter::Antialiasing);
        p.setWorldTransform(toDevice * QTransform::fromTranslate(-aligned.x(), -aligned.y()));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(path);
    }
    gaussianBlur(picture, deviceSigma);
    Canvas::drawDeviceImage(painter, QPointF(aligned.topLeft()), picture);
}

} // namespace

namespace {

// A colour's 64 bits as two values an id can fold in without losing any.
std::pair<double, double> colourKey(const QColor &colour)
{
    const quint64 bits = colour.rgba64();
    return {double(bits >> 32), double(bits & 0xFFFFFFFFu)};
}

} // namespace

void softUnder(Canvas &canvas, const QPainterPath &path, const QColor &colour, double sigma, const QRect &covered, quint64 keep)
{
    if (colour.alpha() == 0)
        return;
    // A blur this soft is worked out at reduced resolution (see softFill), which it cannot show.
    if (literalDrawing())
        fullSoft(painterFor(canvas), path, colour, sigma);
    else
        drawBlurred(
            painterFor(canvas), path.boundingRect(), sigma,
            [&](QPainter &p) {
                // Into the clear picture Source lays the same colour as a plain fill, and Qt blends
                // it on this thread.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawPath(path);
            },
            kSoftWorkingSigma, covered, keep);
}

void soft(Canvas &canvas, const QPainterPath &path, const QColor &colour, double sigma)
{
    softUnder(canvas, path, colour, sigma, {});
}

QRect cardCover(const QTransform &toDevice, const QRectF &card, double radius)
{
    const double det = toDevice.determinant();
    if (!(det > 0) || !std::isfinite(det) || toDevice.type() > QTransform::TxRotate)
        return {};
    const double scale = std::sqrt(det);
    // Only a turn and an even scale: anything else could shear the card off an upright rectangle.
    if (std::abs(toDevice.m11() - toDevice.m22()) > 1e-9 * scale || std::abs(toDevice.m12() + toDevice.m21()) > 1e-9 * scale)
        return {};
    const double c = std::abs(toDevice.m11()) / scale, s = std::abs(toDevice.m12()) / scale;
    // Corners are rounded with at most half the side, as Qt rounds them; the rectangle whose
    // corners lie on their arcs lies inside the card.
    const double rx = std::clamp(radius, 0.0, card.width() / 2), ry = std::clamp(radius, 0.0, card.height() / 2);
    const double hw = card.width() / 2 - (1 - M_SQRT1_2) * rx, hh = card.height() / 2 - (1 - M_SQRT1_2) * ry;
    // The largest centred upright rectangle (half sides a, b) inside it once turned: a c + b s <= hw
    // and a s + b c <= hh, with one side or both met.
    double a = 0, b = 0;
    const auto consider = [&](double x, double y) {
        if (x > 0 && y > 0 && x * c + y * s <= hw * (1 + 1e-9) && x * s + y * c <= hh * (1 + 1e-9) && x * y > a * b) {
            a = x;
            b = y;
        }
    };
    if (s < 1e-12) {
        consider(hw, hh);
    } else {
        consider(hw / (2 * c), hw / (2 * s));
        consider(hh / (2 * s), hh / (2 * c));
        if (const double d = c * c - s * s; std::abs(d) > 1e-9)
            consider((hw * c - hh * s) / d, (hh * c - hw * s) / d);
    }
    a *= scale;
    b *= scale;
    if (!(a > 4) || !(b > 4))
        return {};
    const QPointF centre = toDevice.map(card.center());
    // Whole pixels, one pixel in from the edge, where smoothing the edge cannot reach.
    const double left = std::ceil(centre.x() - a + 1), right = std::floor(centre.x() + a - 1);
    const double top = std::ceil(centre.y() - b + 1), bottom = std::floor(centre.y() + b - 1);
    if (!(right > left) || !(bottom > top) || std::abs(left) > 1e6 || std::abs(right) > 1e6 || std::abs(top) > 1e6
        || std::abs(bottom) > 1e6)
        return {};
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

void glow(Canvas &canvas, const QColor &colour, double x, double y, double r)
{
    if (colour.alpha() == 0 || !(r > 0) || !std::isfinite(r))
        return;
    const double radius = 1.6 * r;
    QPainter &p = painterFor(canvas);
    // A glow wider than the kit keeps a picture of at its size is worked out where it is added:
    // Qt stretches the kept picture through its general path.
    const QPointF onDevice = Canvas::deviceScale(p);
    if (radius * std::max(onDevice.x(), onDevice.y()) > kLargeGlow / 2 && addGlow(p, colour, x, y, r))
        return;
    // The same glow is the same picture in every frame: drawn once, then only added.
    if (SceneSprites::drawGlow(p, colour, QPointF(x, y), radius))
        return;
    QRadialGradient g(QPointF(x, y), radius);
    g.setColorAt(0, colour);
    g.setColorAt(0.4, faded(colour, 0.45));
    g.setColorAt(1, faded(colour, 0));
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(x, y), radius, radius);
    p.restore();
}

void sparkle(Canvas &canvas, const QColor &colour, double x, double y, double r)
{
    glow(canvas, faded(colour, 0.35), x, y, 1.6 * r);
    fill(canvas, starPath(x, y, r, 4, 0.22), colour);
}

void cloud(Canvas &canvas, const QColor &colour, double x, double y, double s)
{
    QPainterPath p = newPath();
    p.addEllipse(QRectF(x - 70 * s, y - 20 * s, 96 * s, 62 * s));
    p.addEllipse(QRectF(x - 22 * s, y - 50 * s, 108 * s, 92 * s));
    p.addEllipse(QRectF(x + 44 * s, y - 12 * s, 78 * s, 54 * s));
    p.addRoundedRect(QRectF(x - 60 * s, y + 8 * s, 170 * s, 34 * s), 17 * s, 17 * s);
    fill(canvas, p, colour);
}

// A vertical gradient of opaque colours over (0, 0, w, h) has one colour a device row: it is filled
// as runs of rows of one colour, which Qt writes straight into memory, cheaper than copying a kept
// picture and as cheap when the colours change from frame to frame. The rows' colours are Qt's
// own: the same gradient laid along one line of pixels. False (nothing drawn) where that does not
// hold: translucent colours, a turned or fractional placement, the literal drawing.
bool fillByRows(QPainter &painter, const QLinearGradient &gradient, double w, double h, double end)
{
    if (literalDrawing() || painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    for (const QGradientStop &stop : gradient.stops())
        if (stop.second.alpha() != 255)
            return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0))
        return false;
    const QPointF from = t.map(QPointF(0, 0)), to = t.map(QPointF(w, h));
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 && std::abs(v) < 1e6; };
    if (!whole(from.x()) || !whole(from.y()) || !whole(to.x()) || !whole(to.y()) || std::isnan(end))
        return false;
    const int left = int(std::lround(from.x())), top = int(std::lround(from.y()));
    const int columns = int(std::lround(to.x())) - left, rows = int(std::lround(to.y())) - top;
    if (columns <= 0 || rows <= 0)
        return true;
    QImage line(rows, 1, QImage::Format_ARGB32_Premultiplied);
    {
        QLinearGradient along(0, 0, rows, 0);
        along.setStops(gradient.stops());
        QPainter p(&line);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, rows, 1), along);
    }
    const auto *colour = reinterpret_cast<const QRgb *>(line.constScanLine(0));
    const int shown = int(std::clamp(std::ceil(end) - top, 0.0, double(rows)));
    painter.save();
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < shown;) {
        int run = 1;
        while (y + run < shown && colour[y + run] == colour[y])
            ++run;
        painter.fillRect(QRect(left, top + y, columns, run), QColor::fromRgb(colour[y]));
        y += run;
    }
    painter.restore();
    return true;
}

double shotRow(const Shot &shot, double zoom, double stageRow)
{
    const StageFit fit = fitStage(shot.size);
    if (!(fit.scale > 0))
        return INFINITY;
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = 1;
    return fit.offsetY + fit.scale * (450 + zoom * (stageRow - 450));
}

void backdrop(const Shot &shot, const QList<QColor> &colours, const QList<double> &stops, const Hints &hints)
{
    const double w = shot.size.width(), h = shot.size.height();
    if (colours.isEmpty() || !(w > 0) || !(h > 0))
        return;
    QLinearGradient g(0, 0, 0, h);
    const qsizetype n = colours.size();
    quint64 id = SceneSprites::idOf({0x6261636B, w, h});
    for (qsizetype i = 0; i < n; ++i) {
        double at = i < stops.size() ? stops[i] : (n > 1 ? double(i) / double(n - 1) : 0.0);
        g.setColorAt(clamp01(at), colours[i]);
        id = SceneSprites::idOf({double(id), double(colours[i].rgba()), clamp01(at)});
    }
    QPainter &painter = shot.canvas.painter();
    const bool floor = !literalDrawing() && std::isfinite(hints.floorFrom);
    const QTransform device = painter.deviceTransform();
    if (floor && fillByRows(painter, g, w, h, device.map(QPointF(0, hints.floorFrom)).y()))
        return;
    if (floor) {
        // Qt rounds a clip to the nearest device row, which would leave a clear row where the
        // floor's edge crosses one above its middle: the clip ends below every row that edge
        // touches, as fillByRows fills them.
        bool invertible = false;
        const QTransform fromDevice = device.inverted(&invertible);
        double end = hints.floorFrom;
        if (invertible && device.type() <= QTransform::TxScale)
            end = fromDevice.map(QPointF(0, std::ceil(device.map(QPointF(0, end)).y()) + 0.25)).y();
        painter.save();
        clipTo(painter, QRectF(0, 0, w, end));
    }
    // The same backdrop in every frame of a show: kept at the device's resolution, it is only copied.
    if (!fillByRows(painter, g, w, h))
        SceneSprites::drawKept(painter, id, QRectF(0, 0, w, h), 1, [&](QPainter &p) { p.fillRect(QRectF(0, 0, w, h), g); });
    if (floor)
        painter.restore();
}

void vignette(const Shot &shot, const QColor &colour, double strength, bool steady)
{
    // A probe reads the key colours as drawn; the vignette darkens everything alike.
    if (FrameProbe::active())
        return;
    const double w = shot.size.width(), h = shot.size.height();
    if (!(w > 0) || !(h > 0) || !(strength > 0))
        return;
    SceneSprites::drawVignette(shot.canvas.painter(), shot.size, colour, clamp01(strength), 0.74 * std::max(w, h), 0.55, steady);
}

QPainterPath hillsPath(double bleedX, double bleedY, double base, double amp, double freq, double phase)
{
    QPainterPath p = newPath();
    if (!std::isfinite(bleedX) || !std::isfinite(bleedY))
        return p;
    // A ridge across an absurdly wide frame keeps a bounded number of points.
    const double step = std::max(24.0, (1440 + 2 * bleedX) / 4000);
    p.moveTo(-bleedX, 900 + bleedY);
    for (double x = -bleedX; x <= 1440 + bleedX; x += step)
        p.lineTo(x, base - (0.5 * std::sin(x * freq + phase) + 0.5) * amp - 0.35 * amp * std::sin(2.3 * x * freq + 1.7 * phase));
    p.lineTo(1440 + bleedX, 900 + bleedY);
    p.closeSubpath();
    return p;
}

QPainterPath hills(const Stage &stage, double base, double amp, double freq, double phase)
{
    return hillsPath(stage.bleedX, stage.bleedY, base, amp, freq, phase);
}

std::pair<QPointF, double> along(const QPainterPath &path, double fraction)
{
    const PathPoint point = zq::along(path, clamp01(fraction));
    return {point.position, point.angle};
}

QPainterPath trim(const QPainterPath &path, double fraction)
{
    return zq::trim(path, clamp01(fraction));
}

double hash01(long long i, long long k)
{
    const double v = std::sin(127.1 * double(i) + 311.7 * double(k)) * 43758.5453;
    return v - std::floor(v);
}

void actorShadow(Canvas &canvas, double x, double y, double size, const ActorStyle &style)
{
    if (!(style.shadow > 0))
        return;
    double e = std::clamp(-style.lift / 260, 0.0, 0.6), squash = style.scaleX;
    if (!literalDrawing()) {
        // In steps a blur of 7 cannot show (under a pixel and a level), so that a hop keeps
        // its shadows.
        e = std::round(e * 256) / 256;
        squash = std::round(squash * 256) / 256;
    }
    const double sw = 0.56 * size * (1 - e) * squash, sh = 0.075 * size;
    // Drawn about its own centre, so that a shadow of the same size is kept wherever it lies.
    QPainterPath shadow = newPath();
    shadow.addEllipse(QPointF(0, 0), sw / 2, sh / 2);
    const QColor shade = rgb(0x140C22, style.shadow * 0.3 * (1 - e));
    canvas.save();
    canvas.translate(x, y + 5);
    const auto [high, low] = colourKey(shade);
    softUnder(canvas, shadow, shade, 7, {}, SceneSprites::idOf({0x73686164, sw, sh, high, low}));
    canvas.restore();
}

void layFigure(Canvas &canvas, const QImage &picture, double x, double y, double size, const ActorStyle &style,
               const std::optional<PixelReach> &reach)
{
    canvas.save();
    canvas.translate(x, y + style.lift);
    canvas.rotate(style.rot);
    canvas.scale(style.scaleX, style.scaleY);
    const QRectF box(-size / 2, -0.92 * size, size, size);
    // Qt samples a turned picture through its general path and hands the blend to its thread pool,
    // dozens of times a frame.
    QPainter &p = painterFor(canvas);
    if (!reach || !drawTurnedPicture(p, box, picture, *reach)) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, picture);
    }
    canvas.restore();
}

void actor(Canvas &canvas, const QImage &image, double x, double y, double size, const ActorStyle &style)
{
    if (image.isNull())
        return;
    const FrameProbe::FigureMark mark(canvas, image, x, y, size, style.lift, style.rot, style.scaleX, style.scaleY);
    actorShadow(canvas, x, y, size, style);
    const bool layered = style.tint.has_value() || style.lightAmt > 0;
    if (!literalDrawing() && size > 0) {
        // The tint and light go onto the picture at its own resolution once.
        const std::optional<PixelReach> reach = frameReach(canvas.painter());
        layFigure(canvas, layered ? dressedPicture(image, style, size) : image, x, y, size, style, reach);
        return;
    }
    canvas.save();
    canvas.translate(x, y + style.lift);
    canvas.rotate(style.rot);
    canvas.scale(style.scaleX, style.scaleY);
    const QRectF box(-size / 2, -0.92 * size, size, size);
    // The picture's smoothed rim reaches a pixel past its box; a tint or light laid atop it reaches
    // no further.
    const QPointF onDevice = Canvas::deviceScale(canvas.painter());
    const double least = std::min(onDevice.x(), onDevice.y());
    const double rim = least > 0.25 ? std::min(8.0, 2 / least) : 8.0;
    const QRectF grown = box.adjusted(-rim, -rim, rim, rim);
    if (layered)
        canvas.beginLayer(1, QPainter::CompositionMode_SourceOver, grown);
    {
        QPainter &p = painterFor(canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, image);
    }
    if (style.tint) {
        QPainter &p = canvas.painter();
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(grown, *style.tint);
        p.restore();
    }
    if (style.lightAmt > 0) {
        const QPointF at = style.lightAt.value_or(QPointF(0.34 * size, -0.46 * size));
        QRadialGradient g(at, 0.95 * size);
        QColor from = style.light, to = style.light;
        from.setAlphaF(float(clamp01(style.lightAmt)));
        to.setAlphaF(0);
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        QPainter &p = canvas.painter();
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(grown, g);
        p.restore();
    }
    if (layered)
        canvas.endLayer();
    canvas.restore();
}

Hop jump(double t, double at, const HopStyle &style)
{
    const double air = style.air;
    const double p = span(t, at, at + air);
    const double crouch = t < at ? std::sin(span(t, at - 0.22, at) * M_PI / 2) : 0.0;
    const double flight = (t >= at && p < 1) ? std::sin(M_PI * p) : 0.0;
    const double land = std::sin(M_PI * span(t, at + air, at + air + 0.22));
    const double s = 0.09 * crouch + 0.07 * land;
    return {-flight * style.height, 1 + 0.6 * s - 0.04 * flight, 1 - s + 0.06 * flight};
}

int runeCount(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

double wordsStartSize(int runes, double big)
{
    if (runes <= 28)
        return big;
    if (runes <= 70)
        return big * 0.78;
    if (runes <= 130)
        return big * 0.62;
    return big * 0.5;
}

namespace {

QString laidOut(const QString &text)
{
    return text.size() > kMaxLaidOutText ? text.left(text[kMaxLaidOutText - 1].isHighSurrogate() ? kMaxLaidOutText - 1 : kMaxLaidOutText)
                                         : text;
}

// Erases everything right of the wipe edge xe + fade inside [top, bottom], with a soft edge.
void wipe(QPainter &p, double xe, double fade, double right, double top, double bottom)
{
    QLinearGradient g(xe, 0, xe + fade, 0);
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 255));
    const QRectF area(QPointF(xe, top), QPointF(right, bottom));
    if (!literalDrawing() && layWipe(p, area, fade))
        return;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    kit::fillRect(p, area, g);
    p.restore();
}

// The title and the fitted message of words, as laid out for one text, box and size.
struct WordsLayout {
    QString message, title, family;
    double width = 0, height = 0, big = 0;
    TextBlock body, head;
};

// The last few layouts: a text keeps its layout from frame to frame. A layout depends only on
// its key, so a frame is the same whether it was kept or made anew.
std::list<WordsLayout> &keptLayouts()
{
    static std::list<WordsLayout> layouts;
    return layouts;
}

const WordsLayout &wordsLayout(const QString &message, const QString &title, const QString &family, double width, double height,
                               double big)
{
    auto &kept = keptLayouts();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->width == width && it->height == height && it->big == big && it->message == message && it->title == title
            && it->family == family) {
            kept.splice(kept.begin(), kept, it);
            return kept.front();
        }
    WordsLayout made{message, title, family, width, height, big, {}, {}};
    const double g = 0.34 * big;
    TextStyle text;
    text.family = family;
    text.weight = 700;
    text.lineHeight = 1.22;
    text.align = Qt::AlignHCenter;
    text.maxLines = 5;
    text.ellipsis = true;
    text.size = wordsStartSize(runeCount(message), big);
    made.body = TextBlock::layout(message, text, width);
    // A message is made smaller before its last line is cut short.
    for (int shrink = 0; (shrink < 6 && made.body.size().height() > height - 2.1 * g) || (shrink < 10 && made.body.cut()); ++shrink) {
        text.size *= 0.88;
        made.body = TextBlock::layout(message, text, width);
    }
    TextStyle head;
    head.family = family;
    head.size = g;
    head.weight = 600;
    head.letterSpacing = 0.5;
    head.align = Qt::AlignHCenter;
    head.maxLines = 1;
    made.head = TextBlock::layout(title, head, width);
    kept.push_front(std::move(made));
    constexpr size_t kKeptLayouts = 8;
    while (kept.size() > kKeptLayouts)
        kept.pop_back();
    return kept.front();
}

} // namespace

void dropKeptLayouts()
{
    keptLayouts().clear();
}

void words(const Shot &shot, const QPointF &centre, const QColor &colour, double width, double height, double reveal,
           const WordsStyle &style)
{
    if (!(reveal > 0) || !(width > 0))
        return;
    const double g = 0.34 * style.big;
    const WordsLayout &laid = wordsLayout(laidOut(shot.detail), laidOut(shot.title), shot.fontFamily, width, height, style.big);
    const TextBlock &body = laid.body, &title = laid.head;

    Canvas &canvas = shot.canvas;
    canvas.save();
    canvas.translate(centre.x(), centre.y());
    canvas.rotate(style.rot);
    canvas.scale(style.scale, style.scale);
    const double left = -(width + 40) / 2, right = (width + 40) / 2, top = -(height + 20) / 2;
    // Only the wipe needs a layer of its own: the whole text is drawn straight on.
    const bool layered = reveal < 1 || literalDrawing();
    if (layered)
        canvas.beginLayer(1, QPainter::CompositionMode_SourceOver, QRectF(left, top, width + 40, height + 20));
    const double m = -body.size().height() / 2 + 0.95 * g;
    QPainter &p = canvas.painter();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF titleAt(-width / 2, m - 1.9 * g), bodyAt(-width / 2, m);
    if (!FrameProbe::text(canvas, title, titleAt, reveal >= 1))
        drawTextBlock(p, title, titleAt, faded(colour, 0.6));
    if (!FrameProbe::text(canvas, body, bodyAt, reveal >= 1))
        drawTextBlock(p, body, bodyAt, colour);
    if (reveal < 1) {
        const double xe = left - 70 + (right - left + 140) * outCubic(reveal);
        wipe(p, xe, 70, right + 80, top, -top);
    }
    if (layered)
        canvas.endLayer();
    canvas.restore();
}

void paper(Canvas &canvas, const QPointF &centre, double width, double height, const PaperStyle &style)
{
    canvas.save();
    canvas.translate(centre.x(), centre.y());
    canvas.rotate(style.rot);
    canvas.scale(style.scale, style.scale);
    const QRectF card(-width / 2, -height / 2, width, height);
    auto shape = [&](const QRectF &r, double radius) {
        QPainterPath p = newPath();
        p.addRoundedRect(r, radius, radius);
        return p;
    };
    if (style.shadow > 0) {
        // An opaque card hides most of its shadow: that part is left out.
        const QPainter &p = canvas.painter();
        const bool hides = !literalDrawing() && style.color.alpha() == 255 && p.opacity() >= 1
                           && p.compositionMode() == QPainter::CompositionMode_SourceOver;
        const QColor shade = rgb(0x1E1228, style.shadow);
        const auto [high, low] = colourKey(shade);
        softUnder(canvas, shape(card.translated(0, 14), style.radius), shade, 22,
                  hides ? cardCover(p.deviceTransform(), card, style.radius) : QRect(),
                  SceneSprites::idOf({0x70617065, width, height, style.radius, high, low}));
    }
    QLinearGradient g(0, -height / 2, 0, height / 2);
    g.setColorAt(0, mix(style.color, QColor(255, 255, 255), 0.35));
    g.setColorAt(1, style.color);
    QPainter &painter = painterFor(canvas);
    const QPainterPath face = shape(card, style.radius);
    if (!linearFill(painter, face, g))
        painter.fillPath(face, g);
    if (style.edge)
        stroke(canvas, shape(card.adjusted(7, 7, -7, -7), std::max(0.0, style.radius - 7)), *style.edge, 2);
    canvas.restore();
}

void noteCard(const Shot &shot, const QPointF &centre, const QColor &ink, double appear, double height, double width,
              double reveal, const NoteStyle &style)
{
    if (!(appear > 0))
        return;
    Canvas &canvas = shot.canvas;
    const double opacity = span(appear, 0, 0.35);
    const double k = outBack(appear);
    // The card fades in as a whole, so while it fades it needs a layer: one bounded to the card,
    // its shadow and its blur. Once opaque it is drawn straight on.
    const bool layered = opacity < 1 || literalDrawing();
    if (layered) {
        QTransform card;
        card.translate(centre.x(), centre.y());
        card.rotateRadians(style.rot);
        card.scale(k, k);
        const double margin = 4 * 22 + 14;
        const QRectF reach(-width / 2 - margin, -height / 2 - margin, width + 2 * margin, height + 2 * margin);
        canvas.beginLayer(opacity, QPainter::CompositionMode_SourceOver,
                          literalDrawing() ? QRectF() : card.mapRect(reach));
    }
    paper(canvas, centre, width, height, {.color = style.color, .edge = style.edge, .radius = 28, .rot = style.rot, .scale = k});
    const FrameProbe::Fading fading(opacity < 1);
    words(shot, centre, ink, width - 90, height - 50, reveal, {.big = 58, .rot = style.rot, .scale = k});
    if (layered)
        canvas.endLayer();
}

} // namespace kit
} // namespace zq
