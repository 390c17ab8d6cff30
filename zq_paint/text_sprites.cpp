/*
 * Keeps measured sizes and rendered pictures of texts in one process-wide store, keyed by text,
 * style and application font, so that repeated calls skip layout and glyph rendering. Drawing
 * looks up a picture for the painter's device scale, renders it if missing, and lays it at a
 * rounded device position; a transform that doesn't suit a picture goes straight to the text
 * layout. No lock guards the store, so calls must not overlap across threads.
 */
#include "zq_paint/text_sprites.h"

#include "zq_paint/canvas.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>

#include <cmath>

namespace zq::TextSprites {
namespace {

// Beyond this the pictures are all dropped: a screen's worth of characters needs a few hundred KB.
constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;
// Room around the glyphs for their anti-aliased edges and the snap to whole pixels.
constexpr int kPad = 2;

struct Sprite {
    QImage image;
    QSizeF size;
};

// The byte count is the sum of the kept images' sizes, so it must change together with the
// sprites.
struct Store {
    QHash<QString, QSizeF> sizes;
    QHash<QString, Sprite> sprites;
    qsizetype bytes = 0;
};

Store &store()
{
    static Store kept;
    return kept;
}

// 17 digits tell any two doubles apart, and the \x1f separators keep neighbouring fields from
// running together.
QString styleKey(const QString &text, const TextStyle &style)
{
    // The application font stands for the default family, so a change of fonts never reuses a picture.
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6\x1f%7\x1f%8\x1f%9")
        .arg(text, style.family, QString::number(style.size, 'g', 17), QString::number(style.weight),
             QString::number(int(style.italic)), QString::number(style.letterSpacing, 'g', 17),
             QString::number(style.colour.rgba64(), 16), QString::number(style.lineHeight, 'g', 17), QGuiApplication::font().key());
}

} // namespace

QSizeF size(const QString &text, const TextStyle &style)
{
    Store &kept = store();
    const QString key = styleKey(text, style);
    const auto found = kept.sizes.constFind(key);
    if (found != kept.sizes.constEnd())
        return *found;
    const QSizeF measured = TextBlock::layout(text, style).size();
    // Emptied before the insertion, so the table holds at most 4097 sizes.
    if (kept.sizes.size() > 4096)
        kept.sizes.clear();
    kept.sizes.insert(key, measured);
    return measured;
}

void draw(QPainter &painter, const QString &text, const TextStyle &style, const QPointF &topLeft)
{
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const bool axisAligned = device.type() <= QTransform::TxScale && scale > 0 && scale == device.m22() && std::isfinite(scale);
    const QPointF at = device.map(topLeft);
    if (!axisAligned || !std::isfinite(at.x()) || !std::isfinite(at.y()) || scale * style.size > 1024) {
        TextBlock::layout(text, style).draw(painter, topLeft);
        return;
    }
    Store &kept = store();
    const QString key = styleKey(text, style) + QLatin1Char('\x1f') + QString::number(scale, 'g', 17);
    auto found = kept.sprites.find(key);
    if (found == kept.sprites.end()) {
        const TextBlock block = TextBlock::layout(text, style);
        // A block 20.3 wide at scale 1.5 covers 30.45 pixels: 31 rounded up, 35 with padding on
        // both sides.
        const QSize pixels(int(std::ceil(block.size().width() * scale)) + 2 * kPad, int(std::ceil(block.size().height() * scale)) + 2 * kPad);
        Sprite sprite{QImage(pixels, QImage::Format_ARGB32_Premultiplied), block.size()};
        sprite.image.fill(Qt::transparent);
        {
            QPainter picture(&sprite.image);
            picture.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            picture.translate(kPad, kPad);
            picture.scale(scale, scale);
            block.draw(picture, QPointF(0, 0));
        }
        // Clearing before the insertion keeps the new picture valid for the draw below, even one
        // larger than the limit.
        if (kept.bytes + sprite.image.sizeInBytes() > kMaxBytes) {
            kept.sprites.clear();
            kept.bytes = 0;
        }
        kept.bytes += sprite.image.sizeInBytes();
        found = kept.sprites.insert(key, std::move(sprite));
    }
    // Taking off the padding puts the text's own corner on the rounded pixel: for 10.6 the image
    // starts at 9, the text at 11.
    Canvas::drawDeviceImage(painter, QPointF(std::round(at.x()) - kPad, std::round(at.y()) - kPad), found->image);
}

void clear()
{
    Store &kept = store();
    kept.sizes.clear();
    kept.sprites.clear();
    kept.bytes = 0;
}

} // namespace zq::TextSprites
