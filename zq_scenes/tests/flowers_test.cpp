#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"
#include "zq_scenes/tests/scene_probe.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Flowers, TheSunStartsLowAtTheRight)
{
    const QRgb sun = renderScene("flowers", QSize(1440, 900), 0).pixel(1120, 330);
    EXPECT_NEAR(qRed(sun), 0xFF, 3);
    EXPECT_NEAR(qGreen(sun), 0xF4, 3);
    EXPECT_NEAR(qBlue(sun), 0xCF, 3);
    // Risen by 2.2 s: the same spot is sky under the glow, no longer the disc.
    const QRgb risen = renderScene("flowers", QSize(1440, 900), 2.2).pixel(1120, 330);
    EXPECT_NE(risen, sun);
}

// The middle of the meadow blooms first: at 1.2 s the centre row has flowers, the edges none yet.
TEST(Flowers, TheMiddleBloomsBeforeTheSides)
{
    SceneInputs none;
    none.avatar = QImage();
    const QSize size(1440, 900);
    const QImage early = renderScene("flowers", size, 0.15, none);
    const QImage later = renderScene("flowers", size, 1.4, none);
    auto changedIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = 300; y < 900; y += 2)
            for (int x = x0; x < x1; x += 2)
                n += early.pixel(x, y) != later.pixel(x, y);
        return n;
    };
    EXPECT_GT(changedIn(560, 880), 400);
    EXPECT_LT(changedIn(0, 120), changedIn(560, 880) / 4);
}

TEST(Flowers, WreathAndCardWaitFor25)
{
    SceneInputs partner;
    partner.partner = true;
    const QSize size(720, 450);
    // Before the card, partner changes only the row flowers' blossoms (none open at 0.15 s).
    EXPECT_EQ(renderScene("flowers", size, 0.15, partner), renderScene("flowers", size, 0.15));
    // The wreath's hearts sit on its ellipse: at 4.5 s its even blossom i = 12 is red.
    const QImage image = renderScene("flowers", QSize(1440, 900), 4.5, partner);
    const double zoom = 1 + 0.04 * inOut(span(4.5, 0, 6.2));
    const double a = 2 * 3.14159265358979 * 12 / 26;
    const QPointF spot(830 + 425 * std::cos(a), 350 + 148 * std::sin(a));
    const QPoint px = QPointF(720 + zoom * (spot.x() - 720), 450 + zoom * (spot.y() - 450)).toPoint();
    const QRgb heart = image.pixel(px);
    EXPECT_GT(qRed(heart) - qGreen(heart), 90);
}

// The sun's light, added straight into the picture above the hills and around the card, looks as
// the literal drawing has it while the sun rises across the hills' line, once it stands, and once
// the card stands whole over it, on the window's sizes, a doubled picture and a shot placed between
// pixels.
TEST(Flowers, TheSunsLightLooksAsTheLiteralDrawing)
{
    for (const zq::testing::Placement &c : zq::testing::usualPlacements())
        for (double t : {0.0, 0.6, 2.4, 3.1, 4.5}) {
            SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " ratio " << c.pixelRatio << " t=" << t);
            const auto [literal, kept] = zq::testing::placedLiteralAndKept("flowers", c, t);
            const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
            EXPECT_TRUE(near.close()) << near.text().toStdString();
            // The light's middle, well above the hills, within a few levels.
            const double zoom = 1 + 0.04 * inOut(span(t, 0, 6.2));
            const QPointF sun = zq::testing::stageToPixel(QSizeF(c.size), zoom, QPointF(1120, 330 - 120 * outCubic(span(t, 0, 2.2)) - 140));
            const QPoint at = ((sun + c.offset) * c.pixelRatio).toPoint();
            const QRgb a = literal.pixel(at), b = kept.pixel(at);
            EXPECT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}), 3);
        }
}

// The hills' wavy tops and the whole rows below them, filled apart, meet without a seam: before
// any flower grows, the meadow's rows look as the literal drawing has them, pixel by pixel, on the
// window's sizes and a doubled picture placed between pixels.
TEST(Flowers, TheHillsMeetWithoutASeam)
{
    struct Case {
        QSize size;
        double pixelRatio;
        QPointF offset;
    };
    const Case cases[] = {
        {QSize(1440, 900), 1, {}},
        {QSize(2880, 1800), 1, {}},
        {QSize(720, 450), 2, QPointF(0.37, 0.61)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " ratio " << c.pixelRatio);
        const double t = 0.1;
        const QSize image = (QSizeF(c.size) * c.pixelRatio).toSize() + QSize(8, 8);
        const auto [literal, kept] = zq::testing::literalAndKept(
            [&] { return zq::testing::renderPlaced("flowers", c.size, t, {}, c.pixelRatio, c.offset, image, Qt::transparent); });
        const double zoom = 1 + 0.04 * inOut(span(t, 0, 6.2));
        const auto row = [&](double stageY) {
            return int(((zq::testing::stageToPixel(QSizeF(c.size), zoom, QPointF(720, stageY)) + c.offset) * c.pixelRatio).y());
        };
        const QRect meadow(QPoint(0, row(560)), QPoint(int(c.size.width() * c.pixelRatio) - 1, std::min(row(760), literal.height() - 1)));
        EXPECT_GT(meadow.height(), 150 * c.pixelRatio * c.size.height() / 900);
        EXPECT_EQ(zq::testing::pictureDifference(literal.copy(meadow), kept.copy(meadow), {.far = 6, .alpha = false}).far, 0);
    }
}
