#include "zq_motion/character/texture_tiles.h"

#include "zq_paint/geometry.h"
#include "zq_motion/character/painter.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

namespace zq {
namespace {

struct Key {
    int kind;
    QRgb colour;
    qint64 a, b, c, d; // quantised sizes and scales
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &k, size_t seed = 0)
{
    return qHashMulti(seed, k.kind, k.colour, k.a, k.b, k.c, k.d);
}

qint64 quantise(double v)
{
    return qint64(std::llround(v * 256));
}

// Pictures are small; the cache holds a few hundred shapes' worth (cost in kilobytes).
QCache<Key, QImage> &cache()
{
    static QCache<Key, QImage> images(48 * 1024);
    return images;
}

const QImage *remember(const Key &key, QImage image)
{
    const int cost = std::max(1, int(image.sizeInBytes() / 1024));
    auto *stored = new QImage(std::move(image));
    cache().insert(key, stored, cost);
    return cache().object(key);
}

constexpr double kMaxScale = 64; // device pixels per unit beyond which a tile would be absurdly large

} // namespace

std::optional<QBrush> TextureTiles::speckles(const QRectF &r, QPointF scale, const QColor &ink)
{
    if (r.isEmpty() || !(scale.x() > 0) || !(scale.y() > 0) || scale.x() > kMaxScale || scale.y() > kMaxScale)
        return std::nullopt;
    const Key key{1, ink.rgba(), quantise(r.width()), quantise(r.height()), quantise(scale.x()), quantise(scale.y())};
    const QImage *tile = cache().object(key);
    if (!tile) {
        // The picture reaches 2 units past the rectangle, so no speck wraps round into the shape.
        QImage image(int(std::ceil((r.width() + 2) * scale.x())), int(std::ceil((r.height() + 2) * scale.y())),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale.x(), scale.y());
        QPainterPath specks = newPath();
        for (int i = 0; i < 170; ++i) {
            const double u = double((97 * i + 11) % 223) / 223, v = double((73 * i + 19) % 211) / 211;
            specks.addEllipse(QRectF(v * r.width(), u * r.height(), 1.3, 0.8));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(ink, 0.055));
        p.drawPath(specks);
        p.end();
        tile = remember(key, std::move(image));
        if (!tile)
            return std::nullopt;
    }
    QBrush brush(*tile);
    brush.setTransform(QTransform::fromScale(1 / scale.x(), 1 / scale.y()) * QTransform::fromTranslate(r.left(), r.top()));
    return brush;
}

namespace {

// The stitch tile brush with an unshifted row at anchorY.
std::optional<QBrush> stitchBrush(const QRectF &r, QPointF scale, const QColor &c, const QColor &ink, double anchorY);

} // namespace

std::optional<QBrush> TextureTiles::stitches(const QRectF &r, QPointF scale, const QColor &c, const QColor &ink)
{
    const double firstRow = r.top() - 4;
    if (r.isEmpty() || firstRow < 0)
        return std::nullopt;
    // Rows of even index (y / 6 rounded down) are unshifted; the tile starts with one.
    return stitchBrush(r, scale, c, ink, firstRow - 6.0 * (long(std::floor(firstRow / 6)) % 2));
}

std::vector<TextureTiles::Band> TextureTiles::stitchBands(const QRectF &r, QPointF scale, const QColor &c, const QColor &ink)
{
    std::vector<Band> bands;
    if (r.isEmpty())
        return bands;
    const double firstRow = r.top() - 4, lastY = r.bottom() + 4;
    auto shifted = [](double y) { return long(std::trunc(y / 6)) % 2 != 0; };
    auto band = [&](double row, double top, double bottom) {
        if (auto brush = stitchBrush(r, scale, c, ink, shifted(row) ? row - 6 : row))
            bands.push_back({*brush, top, bottom});
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The row that lies in (−6, 0), if any: its index is 0, like the row below it.
    const double j = std::floor((-6 - firstRow) / 6) + 1;
    const double quirk = firstRow + 6 * std::max(0.0, j);
    if (quirk > -6 && quirk < 0 && quirk + 6 <= lastY) {
        band(quirk, -inf, quirk + 5);
        band(quirk + 6, quirk + 5, inf);
        if (bands.size() != 2)
            bands.clear();
    } else {
        band(firstRow, -inf, inf);
    }
    return bands;
}

namespace {

std::optional<QBrush> stitchBrush(const QRectF &r, QPointF scale, const QColor &c, const QColor &ink, double anchorY)
{
    if (!(scale.x() > 0) || !(scale.y() > 0) || scale.x() > kMaxScale || scale.y() > kMaxScale)
        return std::nullopt;
    // One period is 5 units across and two rows (12 units) down; a tile holds enough periods to be a
    // few dozen pixels, so rounding its size to whole pixels stretches the pattern imperceptibly.
    const int nx = std::max(1, int(std::ceil(40 / (5 * scale.x()))));
    const int ny = std::max(1, int(std::ceil(48 / (12 * scale.y()))));
    const int w = std::max(1, int(std::lround(5 * nx * scale.x())));
    const int h = std::max(1, int(std::lround(12 * ny * scale.y())));
    const Key key{2, c.rgba(), w, h, nx, ny};
    const QImage *tile = cache().object(key);
    if (!tile) {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(w / (5.0 * nx), h / (12.0 * ny));
        QPainterPath light = newPath(), dark = newPath();
        for (int row = -2; row <= 2 * ny; ++row) {
            const double y = 6.0 * row;
            const double shift = (row % 2 != 0) ? 2.5 : 0.0;
            for (int col = -1; col <= nx; ++col) {
                const double d = 5.0 * col + shift;
                light.moveTo(d, y);
                light.quadTo(d + 3, y + 2, d + 2, y + 4);
                dark.moveTo(d + 2, y + 4);
                dark.quadTo(d - 1, y + 3, d, y);
            }
        }
        const QColor white(255, 255, 255);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(mix(c, white, 0.3), 0.6), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(light);
        p.setPen(QPen(withAlpha(mix(c, ink, 0.3), 0.3), 0.65, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(dark);
        p.end();
        tile = remember(key, std::move(image));
        if (!tile)
            return std::nullopt;
    }
    const double anchorX = r.left() - 4;
    QBrush brush(*tile);
    brush.setTransform(QTransform::fromScale(5.0 * nx / w, 12.0 * ny / h) * QTransform::fromTranslate(anchorX, anchorY));
    return brush;
}

} // namespace

void TextureTiles::clear()
{
    cache().clear();
}

int TextureTiles::cachedCount()
{
    return int(cache().count());
}

} // namespace zq
