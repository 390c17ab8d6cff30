#include "zq_scenes/scenes.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"
#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/colour.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

SceneCanvas fallback(double time = 0)
{
    SceneCanvas scene;
    scene.id = QStringLiteral("unknown");
    scene.time = time;
    scene.colors = {rgb("FF0000"), rgb("0000FF"), rgb("222222")};
    scene.title = QStringLiteral("Title");
    scene.detail = QStringLiteral("Detail");
    return scene;
}

QImage paint(const SceneCanvas &scene, QSize size = QSize(1440, 900))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene.paint(painter, QSizeF(size));
    return image;
}

QImage redSquare()
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 200, 0));
    return image;
}

} // namespace

TEST(FallbackScene, PaletteDiagonalBehindTheStage)
{
    const QImage image = paint(fallback());
    EXPECT_GT(qRed(image.pixel(1, 1)), 245);
    EXPECT_LT(qBlue(image.pixel(1, 1)), 10);
    EXPECT_GT(qBlue(image.pixel(1438, 898)), 245);
    EXPECT_LT(qRed(image.pixel(1438, 898)), 10);
    // A wider window shows the bare gradient in the bars beside the box.
    const QImage wide = paint(fallback(), QSize(2880, 900));
    EXPECT_EQ(qAlpha(wide.pixel(100, 450)), 255);
    for (int y = 0; y < 900; y += 50)
        EXPECT_EQ(qGreen(wide.pixel(300, y)), 0) << y;
}

TEST(FallbackScene, ParticlesRiseAndSway)
{
    EXPECT_EQ(SceneCanvas::particleAt(0, 0), QPointF(90, 700));
    const QPointF one = SceneCanvas::particleAt(1, 0);
    EXPECT_NEAR(one.x(), 301 + 18 * std::sin(1.0), 1e-9);
    EXPECT_NEAR(one.x(), 316.1, 0.05);
    EXPECT_NEAR(one.y(), 629, 1e-9);
    // 36 units a second up from 700, back to 700 before passing 60.
    EXPECT_NEAR(SceneCanvas::particleAt(0, 10).y(), 700 - 360, 1e-9);
    EXPECT_NEAR(SceneCanvas::particleAt(0, 640.0 / 36).y(), 700, 1e-9);
    EXPECT_GT(SceneCanvas::particleAt(0, 640.0 / 36 - 0.01).y(), 60);
    EXPECT_LE(SceneCanvas::particleAt(5, -3).y(), 700); // a negative time still folds into the band
}

TEST(FallbackScene, StarsOrPartnerHearts)
{
    // Particle 0 at t = 0 sits at (90, 700), over the ground oval.
    SceneCanvas plain = fallback();
    plain.colors = {rgb("FFFFFF"), rgb("FFFFFF"), rgb("000000")};
    const QRgb star = paint(plain).pixel(90, 700);
    const QColor wantStar = mix(rgb("FFFFFF"), rgb("E8BC67"), 0.8);
    EXPECT_NEAR(qRed(star), wantStar.red(), 3);
    EXPECT_NEAR(qGreen(star), wantStar.green(), 3);
    EXPECT_NEAR(qBlue(star), wantStar.blue(), 3);
    SceneCanvas partner = plain;
    partner.partner = true;
    // Heart 0 has size 16: its 40-unit box from (90, 700) scaled by 0.4; (20, 22) lies inside.
    const QRgb heart = paint(partner).pixel(90 + 8, 700 + 9);
    const QColor wantHeart = mix(rgb("FFFFFF"), rgb("D1364B"), 0.55);
    EXPECT_NEAR(qRed(heart), wantHeart.red(), 4);
    EXPECT_NEAR(qGreen(heart), wantHeart.green(), 4);
    EXPECT_NEAR(qBlue(heart), wantHeart.blue(), 4);
}

TEST(FallbackScene, AvatarSquareAndStillFrames)
{
    SceneCanvas still = fallback(0);
    still.reduceMotion = true;
    still.avatar = redSquare();
    const QImage a = paint(still);
    still.time = 3.3;
    EXPECT_EQ(paint(still), a);
    // Upright, no bob and no breath: the square spans 545..895 across and 209..559 down.
    EXPECT_EQ(a.pixel(547, 211), qRgb(0, 200, 0));
    EXPECT_EQ(a.pixel(893, 557), qRgb(0, 200, 0));
    EXPECT_NE(a.pixel(543, 300), qRgb(0, 200, 0));
    EXPECT_NE(a.pixel(720, 561), qRgb(0, 200, 0));
    // Moving frames differ, and the same frame twice is the same picture.
    SceneCanvas moving = fallback(1.2);
    moving.avatar = redSquare();
    EXPECT_EQ(paint(moving), paint(moving));
    SceneCanvas later = moving;
    later.time = 1.3;
    EXPECT_NE(paint(later), paint(moving));
    // Without an avatar everything else is drawn.
    SceneCanvas none = fallback(1.2);
    EXPECT_NE(paint(none).pixel(720, 400), qRgb(0, 200, 0));
}

TEST(FallbackScene, TableSparksDrawOnlyTheirScene)
{
    SceneCanvas scene = fallback(0);
    scene.id = QStringLiteral("lanterns");
    scene.avatar = redSquare();
    const QImage image = paint(scene);
    EXPECT_LT(qRed(image.pixel(1, 1)), 100); // the night sky, not the palette's red
    for (int y = 209; y < 559; y += 20)
        EXPECT_NE(image.pixel(720, y), qRgb(0, 200, 0));
}

TEST(FallbackScene, EmptySizeDrawsNothing)
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    fallback().paint(painter, QSizeF(0, 0));
    fallback().paint(painter, QSizeF(100, 0));
    painter.end();
    EXPECT_EQ(image.pixel(10, 10), 0u);
}

TEST(FallbackScene, ShortcutsKeepTheLiteralPicture)
{
    // The translucent ground, particles and card and the turned avatar take our own fills and
    // sampling; the picture stays the one Qt draws.
    struct Case {
        double time;
        bool partner;
        QSize size;
    };
    for (const Case &c : {Case{0.4, false, QSize(1440, 900)}, Case{1.2, true, QSize(2880, 1800)}, Case{2.7, false, QSize(2880, 900)}}) {
        SceneCanvas scene = fallback(c.time);
        scene.partner = c.partner;
        scene.avatar = sampleAvatar(512);
        const auto [literal, kept] = zq::testing::literalAndKept([&] { return paint(scene, c.size); });
        const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
        EXPECT_TRUE(near.close()) << c.time << ' ' << near.text().toStdString();
        EXPECT_EQ(paint(scene, c.size), kept); // the same frame twice
    }
}
