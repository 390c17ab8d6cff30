// Kept text pictures against the text drawn as it is: the same place and the same look, at device
// pixel ratios 1 and 2, on a painter moved by fractions, and the literal drawing where the painter
// rotates.

#include "zq_paint/text_sprites.h"

#include "zq_testing/picture_difference.h"
#include "zq_testing/test_paths.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

struct Case {
    const char *name;
    QString text;
    double size;
    double ratio;
    QPointF shift;
    double opacity;
};

QImage canvas(double ratio)
{
    QImage image(QSize(160, 120) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

template <typename Draw>
QImage paintWith(const Case &c, Draw draw)
{
    QImage image = canvas(c.ratio);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(c.shift);
    painter.setOpacity(c.opacity);
    TextStyle style;
    style.size = c.size;
    style.colour = QColor(40, 60, 200);
    draw(painter, style);
    return image;
}

TEST(TextSprites, LookAndLieWhereTheTextDoes)
{
    const Case cases[] = {
        {"emoji", QStringLiteral("💖"), 30, 1, {20, 30}, 1},
        {"emoji at ratio two", QStringLiteral("🎉"), 30, 2, {20, 30}, 1},
        {"emoji moved by fractions", QStringLiteral("⭐"), 23.7, 1, {20.4, 30.6}, 0.6},
        {"emoji at ratio two moved by fractions", QStringLiteral("🌙"), 17.3, 2, {33.25, 21.75}, 0.8},
        {"words", QStringLiteral("Good night"), 18, 1, {10, 40}, 1},
        {"words at ratio two", QStringLiteral("Good night"), 18, 2, {10.5, 40.5}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextSprites::clear();
        const QImage literal = paintWith(c, [&](QPainter &p, const TextStyle &s) { TextBlock::layout(c.text, s).draw(p, QPointF(5, 5)); });
        const QImage kept = paintWith(c, [&](QPainter &p, const TextStyle &s) { TextSprites::draw(p, c.text, s, QPointF(5, 5)); });
        // Drawn twice from the kept picture: the same pixels.
        const QImage again = paintWith(c, [&](QPainter &p, const TextStyle &s) { TextSprites::draw(p, c.text, s, QPointF(5, 5)); });
        const QString name = QString::fromLatin1(c.name).replace(' ', '_');
        literal.save(zq::testing::outputDir("paint") + "/text_literal_" + name + ".png");
        kept.save(zq::testing::outputDir("paint") + "/text_kept_" + name + ".png");
        const zq::testing::PictureDifference d = zq::testing::pictureDifference(literal, kept, {.far = 24, .alpha = false});
        EXPECT_GT(zq::testing::differingPixels(literal, canvas(c.ratio)), 0); // the literal drawing left a mark
        // Glyphs land on whole device pixels either way; what differs is at most a half-pixel
        // rounding at some edges.
        EXPECT_LT(d.mean, 1.5);
        EXPECT_LT(d.farShare, 0.01);
        EXPECT_EQ(kept, again);
        TextStyle style;
        style.size = c.size;
        EXPECT_EQ(TextSprites::size(c.text, style), TextBlock::layout(c.text, style).size());
    }
}

TEST(TextSprites, ARotatedPainterGetsTheTextAsItIs)
{
    const Case c{"rotated", QStringLiteral("💖 hi"), 24, 1, {60, 20}, 1};
    const auto rotated = [](auto draw) {
        return [draw](QPainter &p, const TextStyle &s) {
            p.rotate(30);
            draw(p, s);
        };
    };
    const QImage literal = paintWith(c, rotated([&](QPainter &p, const TextStyle &s) { TextBlock::layout(c.text, s).draw(p, QPointF(5, 5)); }));
    const QImage kept = paintWith(c, rotated([&](QPainter &p, const TextStyle &s) { TextSprites::draw(p, c.text, s, QPointF(5, 5)); }));
    EXPECT_EQ(literal, kept);
}

} // namespace
