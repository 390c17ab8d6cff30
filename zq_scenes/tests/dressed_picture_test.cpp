#include "zq_scenes/kit/dressed_picture.h"

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/sheet.h"
#include "zq_scenes/tests/literal_drawing.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace zq {
namespace {

TEST(DressedPicture, MixMatchesTheFormulaByteForByte)
{
    // 37 pixels a row: the 16-byte steps and the tail both run.
    QImage a(37, 5, QImage::Format_ARGB32_Premultiplied), b = a.copy();
    std::mt19937 random(7);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int alpha = int(random() % 256);
            auto channel = [&] { return int(random() % (alpha + 1)); };
            a.setPixel(x, y, qRgba(channel(), channel(), channel(), alpha));
            b.setPixel(x, y, qRgba(channel(), channel(), channel(), alpha));
        }
    QImage out;
    for (int k : {0, 1, 37, 64, 127, 128}) {
        kit::mixPictures(a, b, k, out);
        for (int y = 0; y < a.height(); ++y) {
            const uchar *p = a.constScanLine(y), *q = b.constScanLine(y), *o = out.constScanLine(y);
            for (int i = 0; i < a.width() * 4; ++i)
                ASSERT_EQ(int(o[i]), p[i] + (((int(q[i]) - int(p[i])) * k + 64) >> 7)) << "k " << k << " byte " << i;
        }
    }
}

// A mix asked for again is the one kept; once the show's pictures are dropped, no picture of the
// sender's size stays behind and the next ask makes it anew.
TEST(DressedPicture, AKeptMixLastsUntilTheShowsPicturesAreDropped)
{
    QImage a(64, 48, QImage::Format_ARGB32_Premultiplied), b = a.copy();
    a.fill(qRgba(200, 0, 0, 255));
    b.fill(qRgba(0, 0, 200, 255));
    const qint64 first = kit::keptMix(1, a, b, 64).cacheKey();
    EXPECT_EQ(kit::keptMix(1, a, b, 64).cacheKey(), first);
    EXPECT_EQ(kit::keptMix(1, a, b, 0).cacheKey(), a.cacheKey());
    EXPECT_EQ(kit::keptMix(1, a, b, 128).cacheKey(), b.cacheKey());
    EXPECT_EQ(kit::keptMix(1, a, b, 64).pixel(3, 3), qRgba(100, 0, 100, 255));

    kit::dropDressedPictures();
    const QImage again = kit::keptMix(1, a, b, 64);
    EXPECT_NE(again.cacheKey(), first);
    EXPECT_EQ(again.pixel(3, 3), qRgba(100, 0, 100, 255));
}

struct Look {
    const char *name;
    kit::ActorStyle style;
};

void PrintTo(const Look &look, std::ostream *os)
{
    *os << look.name;
}

class DressedActor : public ::testing::TestWithParam<Look> {};

// The actor with a tint and a light laid on its picture before it is scaled looks as the literal
// drawing, which lays them on the scaled picture in a layer.
TEST_P(DressedActor, LooksAsTheLayeredDrawing)
{
    const QImage avatar = sampleAvatar(512);
    const kit::ActorStyle style = GetParam().style;
    auto draw = [&] {
        QImage image(QSize(420, 380) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(0x30, 0x50, 0x40));
        QPainter painter(&image);
        Canvas canvas(painter);
        canvas.translate(13.5, 7.25);
        kit::actor(canvas, avatar, 200, 340, 300, style);
        return image;
    };
    const auto [literal, dressed] = testing::literalAndKept(draw);
    const testing::Closeness near = testing::closeness(literal, dressed);
    EXPECT_TRUE(near.close()) << GetParam().name << ": " << near.text().toStdString();
    EXPECT_EQ(dressed, draw()) << "the same frame twice";
    kit::dropDressedPictures();
    EXPECT_EQ(dressed, draw()) << "mixed anew";
}

INSTANTIATE_TEST_SUITE_P(
    Looks, DressedActor,
    ::testing::Values(Look{"tint", {.shadow = 0, .tint = rgb(0x141A52, 0.34)}},
                      Look{"light", {.light = rgb(0xFFE6A8), .lightAmt = 0.22, .lightAt = QPointF(120, -200), .shadow = 0}},
                      Look{"flicker", {.light = rgb(0xFFB060), .lightAmt = 0.4137, .rot = -3, .shadow = 0, .scaleX = 1.03, .scaleY = 0.95}},
                      Look{"both", {.light = rgb(0xFFC873), .lightAmt = 0.5, .lightAt = QPointF(210, -150), .shadow = 0,
                                    .tint = rgb(0x4A2440, 0.6)}},
                      Look{"full_light", {.light = rgb(0xFFFFFF), .lightAmt = 1, .shadow = 0}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zq
