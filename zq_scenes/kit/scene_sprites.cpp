#include "zq_scenes/kit/scene_sprites.h"

#include "zq_scenes/kit/dressed_picture.h"
#include "zq_scenes/kit/glow_sprite.h"
#include "zq_scenes/kit/kept_layouts_p.h"
#include "zq_raster/raster.h"

#include "zq_paint/blur.h"
#include "zq_paint/canvas.h"

#include <QPaintDevice>
#include <QRadialGradient>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cmath>
#include <list>
#include <map>
#include <tuple>
#include <vector>

namespace zq {
namespace {

using Key = std::tuple<int, QRgb, int, int, quint64, quint64, quint64>; // kind, colour, w, h, three doubles

struct Entry;
using Entries = std::map<Key, Entry>;

struct Entry {
    QImage image;
    std::list<Entries::iterator>::iterator place; // in Cache::order
};

// Kept pictures by key, the least recently used dropped first once they would pass kMaxBytes.
// A show of many small glows makes thousands of entries: finding the one to drop takes no search.
struct Cache {
    Entries entries;
    std::list<Entries::iterator> order; // most recently used first
    qint64 bytes = 0;

    const QImage &get(const Key &key, const std::function<QImage()> &make)
    {
        auto it = entries.find(key);
        if (it == entries.end()) {
            QImage image = make();
            const qint64 size = image.sizeInBytes();
            while (!order.empty() && bytes + size > SceneSprites::kMaxBytes) {
                const Entries::iterator oldest = order.back();
                bytes -= oldest->second.image.sizeInBytes();
                order.pop_back();
                entries.erase(oldest);
            }
            bytes += size;
            it = entries.emplace(key, Entry{std::move(image), {}}).first;
            order.push_front(it);
            it->second.place = order.begin();
        } else {
            order.splice(order.begin(), order, it->second.place);
        }
        return it->second.image;
    }

    void clear()
    {
        entries.clear();
        order.clear();
        bytes = 0;
    }
};

Cache &cache()
{
    static Cache c;
    return c;
}

quint64 bitsOf(double v)
{
    quint64 b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The glow's profile: 1 at the centre, 0.45 at 0.4 of the radius, 0 at the rim.
inline float profile(float d)
{
    if (d < 0.4f)
        return 1.0f - 0.55f * d / 0.4f;
    if (d < 1.0f)
        return 0.45f * (1.0f - d) / 0.6f;
    return 0.0f;
}

// The glow's profile by squared distance (in 65536ths of the radius squared), worked out once.
const std::vector<float> &profileBySquare()
{
    static const std::vector<float> table = [] {
        std::vector<float> t(65537);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = profile(std::sqrt(float(i) / 65536.0f));
        return t;
    }();
    return table;
}

// A small glow of `radius` pixels centred at `centre` in a picture `pixels` wide, at `level` of 255,
// sampled at every pixel's centre as a gradient is.
QImage smallGlowSprite(QRgb colour, int level, double radius, QPointF centre, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    const float strength = float(level) / 255.0f;
    const float r = float(qRed(colour)), g = float(qGreen(colour)), b = float(qBlue(colour));
    for (int y = 0; y < pixels; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            const float d = float(std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) / radius);
            const float a = strength * profile(d);
            line[x] = qRgba(int(r * a + 0.5f), int(g * a + 0.5f), int(b * a + 0.5f), int(255 * a + 0.5f));
        }
    }
    return image;
}

// Draws an image given in device pixels into a device rectangle, under the painter's clip.
void drawDevice(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    Canvas::drawDeviceImage(painter, target, image, source);
}

// Rows Qt's raster engine blends on the drawing thread in one call; from about 96 on it hands the
// blend to its thread pool, whose hand-over costs more than the blend itself on a busy core.
constexpr int kOnThreadRows = 64;

// Adds a picture in device pixels at `target` (its own size, or stretched without smoothing) in
// bands of rows, so that every blend stays on this thread. The bands meet on whole device rows,
// where the stretch samples the same source pixels as one draw would. A round picture (clear
// outside the disc that fills it) is drawn only across its disc in each band, whole device columns
// again: its corners add nothing.
void addInBands(QPainter &painter, const QRectF &target, const QImage &image, bool round)
{
    const double top = target.top(), bottom = target.bottom();
    const double perRow = image.height() / target.height(), perColumn = image.width() / target.width();
    const QPointF centre = target.center();
    const double radius = target.width() / 2;
    for (double y = std::floor(top); y < bottom; y += kOnThreadRows) {
        const double from = std::max(top, y), to = std::min(bottom, y + kOnThreadRows);
        if (!(to > from))
            continue;
        double left = target.left(), right = target.right();
        if (round) {
            // The band's row nearest the centre sets how wide the disc is in it.
            const double dy = centre.y() < from ? from - centre.y() : centre.y() > to ? centre.y() - to : 0.0;
            if (dy >= radius)
                continue;
            const double half = std::sqrt(radius * radius - dy * dy) + 1;
            left = std::max(left, std::floor(centre.x() - half));
            right = std::min(right, std::ceil(centre.x() + half));
            if (!(right > left))
                continue;
        }
        const QRectF band(left, from, right - left, to - from);
        const QRectF source((left - target.left()) * perColumn, (from - top) * perRow, (right - left) * perColumn, (to - from) * perRow);
        drawDevice(painter, band, image, source);
    }
}

} // namespace

// An opaque colour's glow at `level` of 255, side × side pixels, its radius half the side. The
// profile is looked up by squared distance, so the picture costs no square root a pixel.
QImage glowSprite(QRgb colour, int side, int level)
{
    constexpr int kSteps = 65536;
    const std::vector<float> &table = profileBySquare();
    const float strength = float(level) / 255.0f;
    const float r = float(qRed(colour)) * strength, g = float(qGreen(colour)) * strength, b = float(qBlue(colour)) * strength;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const float half = side / 2.0f, scale = kSteps / (half * half);
    const int quarter = (side + 1) / 2;
    for (int y = 0; y < quarter; ++y) {
        auto *top = reinterpret_cast<QRgb *>(image.scanLine(y));
        auto *bottom = reinterpret_cast<QRgb *>(image.scanLine(side - 1 - y));
        const float dy = y + 0.5f - half, dy2 = dy * dy;
        for (int x = 0; x < quarter; ++x) {
            const float dx = x + 0.5f - half;
            const float a = table[size_t(std::min(kSteps, int((dx * dx + dy2) * scale + 0.5f)))];
            top[x] = top[side - 1 - x] = bottom[x] = bottom[side - 1 - x]
                = qRgba(int(r * a + 0.5f), int(g * a + 0.5f), int(b * a + 0.5f), int(255 * strength * a + 0.5f));
        }
    }
    return image;
}

// The size of the ladder 8, 8 · 2^(1/64), 8 · 2^(2/64), … (rounded) nearest to `side`: within about
// half a percent of it, where the light's falloff cannot show the difference.
int glowLadderSide(double side)
{
    if (side <= 8)
        return std::max(2, int(std::ceil(side)));
    const double step = std::round(64 * std::log2(side / 8));
    return int(std::lround(8 * std::exp2(step / 64)));
}

bool SceneSprites::drawGlow(QPainter &painter, const QColor &colour, const QPointF &centre, double radius)
{
    if (literalDrawing())
        return false;
    const QTransform t = painter.deviceTransform();
    const std::optional<double> round = roundScale(t);
    const double scale = round.value_or(0);
    const double deviceRadius = radius * scale;
    if (!round || !std::isfinite(deviceRadius) || deviceRadius > 16384)
        return false;
    const double opacity = colour.alphaF() * painter.opacity();
    if (deviceRadius < 0.25 || opacity <= 0)
        return true;
    const QPointF c = t.map(centre);
    if (deviceRadius < kSmallGlow) {
        // A small glow is a picture of its own exact size, strength and place within a pixel (to
        // an eighth): a few hundred pixels, cheaper to make than a gradient is to set up. Its
        // strength is in the picture, as for the larger ones below.
        constexpr double kSteps = 8;
        const int level = std::clamp(int(std::lround(opacity * 255)), 0, 255);
        if (level == 0)
            return true;
        const int steps = int(std::lround(deviceRadius * kSteps));
        const double left = std::floor(c.x() - deviceRadius) - 1, top = std::floor(c.y() - deviceRadius) - 1;
        const int fx = int(std::lround((c.x() - left) * kSteps)), fy = int(std::lround((c.y() - top) * kSteps));
        const int pixels = int(std::ceil(2 * deviceRadius)) + 3;
        const QRgb rgb = colour.rgb() | 0xFF000000u;
        const QImage &sprite = cache().get(Key{4, rgb, level, steps, quint64(fx), quint64(fy), 0}, [&] {
            return smallGlowSprite(rgb, level, steps / kSteps, QPointF(fx / kSteps, fy / kSteps), pixels);
        });
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setOpacity(1);
        drawDevice(painter, QRectF(left, top, sprite.width(), sprite.height()), sprite, QRectF(sprite.rect()));
        painter.restore();
        return true;
    }
    // Larger glows come from a ladder of sizes, each about 1 % above the last, drawn at the
    // ladder's size on whole pixels, so they are only added, never resampled (a resampled draw
    // costs a fifth more in a scene of many glows); a glow that grows or flickers reuses a few
    // pictures. A coarser ladder lands the light's falloff a few percent off, which shows as rings
    // of a few levels over a glow's whole disc. Glows wider than kLargeGlow are one picture per
    // colour stretched to the exact size without smoothing (the light changes far too slowly
    // across a device pixel for its steps to show), so a growing glow makes no new pictures at all.
    // The strength is made into the picture, in steps of four levels: a plus blend at an opacity
    // stops short where the sum would pass white, which the light itself does not.
    const double side = 2 * deviceRadius;
    const bool large = side > kLargeGlow;
    const int spriteSide = large ? kLargeGlow : glowLadderSide(side);
    const QRgb rgb = colour.rgb() | 0xFF000000u;
    const int level = std::min(255, 4 * int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255 / 4)));
    if (level == 0)
        return true;
    const QImage &sprite = cache().get(Key{0, rgb, spriteSide, level, 0, 0, 0}, [&] { return glowSprite(rgb, spriteSide, level); });
    const double drawn = large ? side : double(spriteSide);
    const QRectF target = large ? QRectF(c.x() - drawn / 2, c.y() - drawn / 2, drawn, drawn)
                                : QRectF(std::round(c.x() - drawn / 2), std::round(c.y() - drawn / 2), drawn, drawn);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setOpacity(1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false); // a glow's rim is clear
    addInBands(painter, target, sprite, true);
    painter.restore();
    return true;
}

void SceneSprites::drawVignette(QPainter &painter, const QSizeF &size, const QColor &colour, double strength,
                                double radius, double clearStop, bool steady)
{
    const double w = size.width(), h = size.height();
    // A size without a finite area has no picture to darken (and none to keep).
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !(strength > 0) || !(radius > 0) || !std::isfinite(radius))
        return;
    QColor edge = colour;
    edge.setAlphaF(float(std::clamp(strength, 0.0, 1.0)));
    auto gradient = [&](QPointF centre, double r) {
        QRadialGradient g(centre, r);
        QColor clear = colour;
        clear.setAlphaF(0);
        g.setColorAt(0, clear);
        g.setColorAt(clearStop, clear);
        g.setColorAt(1, edge);
        return g;
    };
    const QTransform t = painter.deviceTransform();
    // Only a plain shift (and the device's pixel ratio) keeps the kept picture exact.
    if (literalDrawing() || t.type() > QTransform::TxScale || std::abs(t.m11() - t.m22()) > 1e-9) {
        painter.fillRect(QRectF(0, 0, w, h), gradient(QPointF(w / 2, 0.46 * h), radius));
        return;
    }
    // Worked out at each pixel where it can be: cheaper than reading a window-sized picture back.
    if (layVignette(painter, QRectF(0, 0, w, h), QPointF(w / 2, 0.46 * h), radius, clearStop, colour, edge.alphaF()))
        return;
    const double s = t.m11();
    const QPointF origin = t.map(QPointF(0, 0));
    const int dw = int(std::ceil(w * s)), dh = int(std::ceil(h * s));
    // A steady vignette is kept at its strength and laid as it is: a blend at an opacity costs about
    // twice one without. One that deepens or lifts during a show is kept at full strength and laid
    // at the strength asked for, so it is not made anew in every frame.
    const double strengthAsked = steady ? 1.0 : edge.alphaF();
    if (!steady)
        edge.setAlphaF(1);
    const QImage &image = cache().get(Key{1, edge.rgba(), dw, dh, bitsOf(radius * s), bitsOf(clearStop), 0}, [&] {
        QImage picture(dw, dh, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.fillRect(QRectF(0, 0, dw, dh), gradient(QPointF(w * s / 2, 0.46 * h * s), radius * s));
        return picture;
    });
    painter.save();
    painter.setOpacity(painter.opacity() * strengthAsked);
    // The clear middle needs no drawing: in bands of rows, only what lies left and right of the
    // clear disc is drawn.
    const double clear = clearStop * radius * s - 2;
    const double cx = dw / 2.0, cy = 0.46 * dh;
    const int x0 = int(std::floor(origin.x())), y0 = int(std::floor(origin.y()));
    auto part = [&](const QRect &source) {
        if (!source.isEmpty())
            drawDevice(painter, QRectF(source.translated(x0, y0)), image, QRectF(source));
    };
    constexpr int kBand = 64;
    for (int y = 0; y < dh; y += kBand) {
        const int rows = std::min(kBand, dh - y);
        // The row of the band farthest from the centre sets how much of it is clear.
        const double dy = std::max(std::abs(y - cy), std::abs(y + rows - cy));
        const double half = dy < clear ? std::sqrt(clear * clear - dy * dy) - 1 : 0.0;
        const int left = std::clamp(int(std::ceil(cx - half)), 0, dw), right = std::clamp(int(std::floor(cx + half)), 0, dw);
        if (half <= 0 || right <= left) {
            part(QRect(0, y, dw, rows));
            continue;
        }
        part(QRect(0, y, left, rows));
        part(QRect(right, y, dw - right, rows));
    }
    painter.restore();
}

quint64 SceneSprites::idOf(std::initializer_list<double> values)
{
    quint64 h = 1469598103934665603ull;
    for (double v : values) {
        h ^= bitsOf(v);
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

const QImage &SceneSprites::keptOnLadder(quint64 id, const QRectF &bounds, double scale,
                                         const std::function<void(QPainter &)> &draw, double &made)
{
    made = ladderScale(scale, 16);
    const QSize size(int(std::ceil(bounds.width() * made)) + 1, int(std::ceil(bounds.height() * made)) + 1);
    return cache().get(Key{2, 0, size.width(), size.height(), id, bitsOf(made), bitsOf(bounds.left() + 7 * bounds.top())}, [&] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(made, made);
        p.translate(-bounds.left(), -bounds.top());
        draw(p);
        return image;
    });
}

void SceneSprites::drawKept(QPainter &painter, quint64 id, const QRectF &bounds, double opacity,
                            const std::function<void(QPainter &)> &draw, bool smooth)
{
    opacity *= painter.opacity();
    if (!(opacity > 0) || bounds.isEmpty())
        return;
    const QTransform t = painter.deviceTransform();
    const double scale = deviceScale(t);
    if (literalDrawing() || !(scale > 0) || !std::isfinite(scale) || t.type() > QTransform::TxRotate || bounds.width() * scale > 4096
        || bounds.height() * scale > 4096) {
        painter.save();
        painter.setOpacity(std::min(1.0, opacity));
        draw(painter);
        painter.restore();
        return;
    }
    double made = 0;
    const QImage &picture = keptOnLadder(id, bounds, scale, draw, made);
    painter.save();
    painter.setOpacity(std::min(1.0, opacity));
    const bool upright = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
    const bool plain = upright && std::abs(t.m11() - t.m22()) < 1e-12 * scale;
    const QPointF at = t.map(bounds.topLeft());
    if (plain && std::abs(made - scale) < 1e-12 * scale && std::abs(at.x() - std::round(at.x())) < 1e-6
        && std::abs(at.y() - std::round(at.y())) < 1e-6) {
        // At its own scale on whole pixels the picture is only copied.
        Canvas::drawDeviceImage(painter, QPointF(std::round(at.x()), std::round(at.y())), picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.translate(bounds.topLeft());
        painter.scale(1 / made, 1 / made);
        // Squashed too: the bands are rows of the device, wherever the picture is stretched.
        if (upright)
            drawImageInBands(painter, QRectF(0, 0, picture.width(), picture.height()), picture);
        else
            painter.drawImage(QPointF(0, 0), picture);
    }
    painter.restore();
}

const QImage &SceneSprites::kept(quint64 id, const std::function<QImage()> &make)
{
    return cache().get(Key{5, 0, 0, 0, id, 0, 0}, make);
}

const PictureStore &SceneSprites::store()
{
    static const PictureStore kept = [](std::initializer_list<double> key, const std::function<QImage()> &make) -> const QImage & {
        return SceneSprites::kept(SceneSprites::idOf(key), make);
    };
    return kept;
}

void SceneSprites::clear()
{
    cache().clear();
    kit::dropKeptLayouts();
    kit::dropKeptOutlines();
    kit::dropDressedPictures();
    dropKeptBlurs();
    Canvas::releaseLayerMemory();
}

qint64 SceneSprites::bytes()
{
    return cache().bytes;
}

} // namespace zq
