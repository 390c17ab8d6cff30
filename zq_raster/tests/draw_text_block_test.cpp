#include "zq_raster/raster.h"

#include "zq_testing/picture_difference.h"

#include "zq_paint/text_block.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zq {
namespace {

struct Case {
    const char *name;
    QString text;
    double size;     // font size in canvas units
    double ratio;    // the picture's device pixel ratio
    double turn;     // degrees
    QColor ink;
    double opacity;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// A picture tight around the text, so that a wrong glyph is a large share of its pixels.
QImage drawn(const Case &c, const TextBlock &block)
{
    const QSize logical = (block.size() + QSizeF(80, 80)).toSize();
    QImage image(logical * c.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.ratio);
    image.fill(QColor(0xF4, 0xEE, 0xE2));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(c.opacity);
    // Off the origin and off the pixel grid, as a widget inside a window draws.
    painter.translate(37.3, 21.6);
    painter.rotate(c.turn);
    kit::drawTextBlock(painter, block, QPointF(3.25, 1.5), c.ink);
    return image;
}

class DrawTextBlock : public ::testing::TestWithParam<Case> {};

TEST_P(DrawTextBlock, LooksAsQtDrawsIt)
{
    const Case &c = GetParam();
    TextStyle style;
    style.size = c.size;
    style.weight = 700;
    style.align = Qt::AlignHCenter;
    const TextBlock block = TextBlock::layout(c.text, style, 12 * c.size);
    QImage literal;
    {
        const LiteralDrawing on;
        literal = drawn(c, block);
    }
    kit::dropKeptOutlines(); // from a cold start
    const QImage fast = drawn(c, block);
    const testing::Closeness near = testing::closeness(literal, fast);
    EXPECT_TRUE(near.close()) << c.name << ": " << near.text().toStdString();
    // Ink must be there at all: the plain background would also be "close" where text is thin.
    int inked = 0;
    for (int y = 0; y < fast.height(); ++y)
        for (int x = 0; x < fast.width(); ++x)
            inked += fast.pixel(x, y) != qRgb(0xF4, 0xEE, 0xE2);
    EXPECT_GT(inked, fast.width() * fast.height() / 300) << c.name;
    // The same frame twice gives the same pixels.
    EXPECT_EQ(fast, drawn(c, block)) << c.name;
}

const QString kMessage = QStringLiteral("Thinking of you, see you at the lake on Sunday! Bring snacks");

INSTANTIATE_TEST_SUITE_P(
    Sizes, DrawTextBlock,
    ::testing::Values(Case{"big", kMessage, 45, 2, 0, QColor(0x3A, 0x22, 0x4E), 1},
                      Case{"huge_digit", QStringLiteral("3"), 220, 1, 0, QColor(0x20, 0x20, 0x20), 1},
                      Case{"turned", kMessage, 45, 2, 4, QColor(0x3A, 0x22, 0x4E), 1},
                      Case{"translucent", kMessage, 70, 1, 0, QColor(0x10, 0x60, 0xA0, 150), 0.6},
                      Case{"hostile", QStringLiteral("<b>&amp;%s%n\u202E زورلی 😀 ok"), 50, 2, 0, QColor(0x80, 0, 0x30), 1},
                      Case{"colour_emoji", QStringLiteral("Party 🎉🎂 time"), 60, 2, 0, QColor(0x30, 0x20, 0x40), 1},
                      Case{"small_stays_with_qt", kMessage, 20, 2, 0, QColor(0x3A, 0x22, 0x4E), 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DrawTextBlockClip, NothingLandsOutsideTheClip)
{
    TextStyle style;
    style.size = 90;
    style.weight = 700;
    const TextBlock block = TextBlock::layout(QStringLiteral("WWWW"), style);
    QImage image(800, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRect clip(100, 0, 150, 300);
    painter.setClipRect(clip);
    kit::drawTextBlock(painter, block, QPointF(20, 40), Qt::black);
    painter.end();
    int inside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool white = image.pixel(x, y) == qRgb(255, 255, 255);
            if (!clip.contains(x, y))
                ASSERT_TRUE(white) << "ink at " << x << "," << y;
            else
                inside += !white;
        }
    EXPECT_GT(inside, 1000);
}

} // namespace
} // namespace zq
