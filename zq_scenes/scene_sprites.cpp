#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"

#include <QPaintDevice>
#include <QRadialGradient>

#include <algorithm>
#include <cstring>
#include <functional>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace zq {
namespace {

// Glows wider than this many pixels are drawn enlarged from a picture this wide.
constexpr int kLargeGlow = 512;

using Key = std::tuple<int, QRgb, int, int, quint64, quint64, quint64>; // kind, colour, w, h, three doubles

struct Entry {
    QImage image;
    quint64 used = 0;
};

struct Cache {
    std::map<Key, Entry> entries;
    qint64 bytes = 0;
    quint64 tick = 0;

    const QImage &get(const Key &key, const std::function<QImage()> &make)
    {
        auto it = entries.find(key);
        if (it == entries.end()) {
            QImage image = make();
            const qint64 size = image.sizeInBytes();
            while (!entries.empty() && bytes + size > SceneSprites::kMaxBytes) {
                auto oldest = std::min_element(entries.begin(), entries.end(),
                                               [](const auto &a, const auto &b) { return a.second.used < b.second.used; });
                bytes -= oldest->second.image.sizeInBytes();
                entries.erase(oldest);
            }
            bytes += size;
            it = entries.emplace(key, Entry{std::move(image), 0}).first;
        }
        it->second.used = ++tick;
        return it->second.image;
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

// An opaque colour's glow, side × side pixels, its radius half the side. The profile is looked up
// by squared distance, so the picture costs no square root a pixel.
QImage glowSprite(QRgb colour, int side)
{
    constexpr int kSteps = 65536;
    static std::vector<QRgb> table(kSteps + 1);
    const float r = float(qRed(colour)), g = float(qGreen(colour)), b = float(qBlue(colour));
    for (int i = 0; i <= kSteps; ++i) {
        const float a = profile(std::sqrt(float(i) / kSteps));
        table[size_t(i)] = qRgba(int(r * a + 0.5f), int(g * a + 0.5f), int(b * a + 0.5f), int(255 * a + 0.5f));
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const float half = side / 2.0f, scale = kSteps / (half * half);
    const int quarter = (side + 1) / 2;
    for (int y = 0; y < quarter; ++y) {
        auto *top = reinterpret_cast<QRgb *>(image.scanLine(y));
        auto *bottom = reinterpret_cast<QRgb *>(image.scanLine(side - 1 - y));
        const float dy = y + 0.5f - half, dy2 = dy * dy;
        for (int x = 0; x < quarter; ++x) {
            const float dx = x + 0.5f - half;
            const int i = std::min(kSteps, int((dx * dx + dy2) * scale + 0.5f));
            top[x] = top[side - 1 - x] = bottom[x] = bottom[side - 1 - x] = table[size_t(i)];
        }
    }
    return image;
}

// The smallest size of the ladder 8, 8 · 2^(1/16), 8 · 2^(2/16), … (rounded up) not below `side`.
int ladderSide(double side)
{
    if (side <= 8)
        return std::max(2, int(std::ceil(side)));
    const double step = std::ceil(16 * std::log2(side / 8) - 1e-9);
    return int(std::ceil(8 * std::exp2(step / 16) - 1e-9));
}

// Draws an image given in device pixels into a device rectangle, under the painter's clip.
void drawDevice(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    Canvas::drawDeviceImage(painter, target, image, source);
}

} // namespace

namespace {
bool literalDrawing = false;
} // namespace

void SceneSprites::setLiteral(bool literal)
{
    literalDrawing = literal;
}

bool SceneSprites::literal()
{
    return literalDrawing;
}

bool SceneSprites::drawGlow(QPainter &painter, const QColor &colour, const QPointF &centre, double radius)
{
    if (literalDrawing)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxRotate)
        return false;
    const double scale = std::sqrt(std::abs(t.determinant()));
    const double tolerance = 1e-6 * std::max(1.0, scale);
    const bool round = (std::abs(t.m11() - t.m22()) < tolerance && std::abs(t.m12() + t.m21()) < tolerance)
                       || (std::abs(t.m11() + t.m22()) < tolerance && std::abs(t.m12() - t.m21()) < tolerance);
    const double deviceRadius = radius * scale;
    if (!round || !std::isfinite(deviceRadius) || deviceRadius > 16384)
        return false;
    const double opacity = colour.alphaF() * painter.opacity();
    if (deviceRadius < 0.25 || opacity <= 0)
        return true;
    const QPointF c = t.map(centre);
    // Small glows come from a ladder of sizes, each about 4 % above the last, drawn at the ladder's
    // size (a light this soft cannot show the difference) so they are only added, never
    // resampled; a glow that grows or flickers reuses a few pictures. Large ones are one picture
    // per colour stretched to the exact size, so a growing glow makes no new pictures at all.
    const double side = 2 * deviceRadius;
    const int spriteSide = side > kLargeGlow ? kLargeGlow : ladderSide(side);
    const double drawn = side > kLargeGlow ? side : double(spriteSide);
    const QRgb rgb = colour.rgb() | 0xFF000000u;
    const QImage &sprite = cache().get(Key{0, rgb, spriteSide, 0, 0, 0, 0}, [&] { return glowSprite(rgb, spriteSide); });
    const QRectF target(std::round(c.x() - drawn / 2), std::round(c.y() - drawn / 2), std::round(drawn), std::round(drawn));
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    // Stretched without smoothing: the glow changes far too slowly for its steps to show.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    drawDevice(painter, target, sprite, QRectF(sprite.rect()));
    painter.restore();
    return true;
}

void SceneSprites::drawVignette(QPainter &painter, const QSizeF &size, const QColor &colour, double strength,
                                double radius, double clearStop)
{
    const double w = size.width(), h = size.height();
    if (!(w > 0) || !(h > 0) || !(strength > 0) || !(radius > 0))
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
    if (literalDrawing || t.type() > QTransform::TxScale || std::abs(t.m11() - t.m22()) > 1e-9) {
        painter.fillRect(QRectF(0, 0, w, h), gradient(QPointF(w / 2, 0.46 * h), radius));
        return;
    }
    const double s = t.m11();
    const QPointF origin = t.map(QPointF(0, 0));
    const int dw = int(std::ceil(w * s)), dh = int(std::ceil(h * s));
    const QImage &image = cache().get(Key{1, edge.rgba(), dw, dh, bitsOf(radius * s), bitsOf(clearStop), 0}, [&] {
        QImage picture(dw, dh, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.fillRect(QRectF(0, 0, dw, dh), gradient(QPointF(w * s / 2, 0.46 * h * s), radius * s));
        return picture;
    });
    // The clear middle needs no drawing: draw the four bands around the square inside it.
    const double inner = clearStop * radius * s / std::sqrt(2.0) - 2;
    const int x0 = int(std::floor(origin.x())), y0 = int(std::floor(origin.y()));
    auto band = [&](const QRect &source) {
        if (!source.isEmpty())
            drawDevice(painter, QRectF(source.translated(x0, y0)), image, QRectF(source));
    };
    const int hx0 = std::clamp(int(std::ceil(dw / 2.0 - inner)), 0, dw), hx1 = std::clamp(int(std::floor(dw / 2.0 + inner)), 0, dw);
    const int hy0 = std::clamp(int(std::ceil(0.46 * dh - inner)), 0, dh), hy1 = std::clamp(int(std::floor(0.46 * dh + inner)), 0, dh);
    if (inner <= 0 || hx1 <= hx0 || hy1 <= hy0) {
        band(QRect(0, 0, dw, dh));
        return;
    }
    band(QRect(0, 0, dw, hy0));
    band(QRect(0, hy1, dw, dh - hy1));
    band(QRect(0, hy0, hx0, hy1 - hy0));
    band(QRect(hx1, hy0, dw - hx1, hy1 - hy0));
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

void SceneSprites::drawKept(QPainter &painter, quint64 id, const QRectF &bounds, double opacity,
                            const std::function<void(QPainter &)> &draw, bool smooth)
{
    opacity *= painter.opacity();
    if (!(opacity > 0) || bounds.isEmpty())
        return;
    const QTransform t = painter.deviceTransform();
    const double scale = std::sqrt(std::abs(t.determinant()));
    if (literalDrawing || !(scale > 0) || !std::isfinite(scale) || t.type() > QTransform::TxRotate || bounds.width() * scale > 4096
        || bounds.height() * scale > 4096) {
        painter.save();
        painter.setOpacity(std::min(1.0, opacity));
        draw(painter);
        painter.restore();
        return;
    }
    // Pictures are made at a ladder of scales (steps of 2^(1/16)) so that a slow zoom reuses them.
    const double made = std::exp2(std::ceil(16 * std::log2(scale) - 1e-9) / 16);
    const QSize size(int(std::ceil(bounds.width() * made)) + 1, int(std::ceil(bounds.height() * made)) + 1);
    const QImage &picture = cache().get(Key{2, 0, size.width(), size.height(), id, bitsOf(made), bitsOf(bounds.left() + 7 * bounds.top())}, [&] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(made, made);
        p.translate(-bounds.left(), -bounds.top());
        draw(p);
        return image;
    });
    painter.save();
    painter.setOpacity(std::min(1.0, opacity));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.translate(bounds.topLeft());
    painter.scale(1 / made, 1 / made);
    painter.drawImage(QPointF(0, 0), picture);
    painter.restore();
}

void SceneSprites::clear()
{
    cache().entries.clear();
    cache().bytes = 0;
}

qint64 SceneSprites::bytes()
{
    return cache().bytes;
}

} // namespace zq
