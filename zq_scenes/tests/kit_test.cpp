/*
 * Checks the drawing kit by running its helpers on small in-memory images, then comparing either
 * the numbers they return or the pixels they leave. The picture tests start from a filled image,
 * wrap a QPainter in a Canvas and hand that to the kit directly or inside a Shot, which also
 * carries size, time and text. Stage changes the painter's transform for as long as it is open, so
 * several tests read that transform back to learn where the stage put things. The last tests hold
 * two shortcuts, covered areas and kept blurs, against the plain drawing.
 */
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/cinema_kit_p.h"

#include "zq_paint/blur.h"
#include "zq_paint/geometry.h"

#include "zq_paint/path_measure.h"
#include "zq_testing/picture_difference.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace zq;
using namespace zq::kit;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The transparent default leaves every pixel at 0, which is the state isBlank looks for.
QImage blank(QSize size = QSize(200, 200), QColor colour = Qt::transparent)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Draws on a canvas over `image` and hands it back.
QImage drawn(QImage image, const std::function<void(Canvas &)> &draw)
{
    // The image came in by value and QImage copies on write, so painting here leaves the caller's
    // picture as it was. That is why one `empty` or `dark` picture can serve as the base of
    // several drawings.
    QPainter painter(&image);
    Canvas canvas(painter);
    draw(canvas);
    return image;
}

bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0)
                return false;
    return true;
}

} // namespace

// Where and when particles are: the same value in every frame, always in [0, 1).
TEST(Kit, Hash01)
{
    // Subtracting the floor, rather than cutting off the decimals, keeps the result in [0, 1) for
    // negative products too: -0.25 gives 0.75, not -0.25.
    EXPECT_DOUBLE_EQ(hash01(0, 1), [] {
        const double v = std::sin(311.7) * 43758.5453;
        return v - std::floor(v);
    }());
    // A written-out value, so that the expectation doesn't rest on the same formula alone.
    EXPECT_NEAR(hash01(0, 1), 0.81931, 1e-5);
    EXPECT_EQ(hash01(17, 3), hash01(17, 3));
    EXPECT_GE(hash01(-5, 2), 0.0);
    EXPECT_LT(hash01(-5, 2), 1.0);
}

// The scale, the box's corner on the canvas and the bleed for three windows.
TEST(Kit, StageFitsTheBoxIntoAnyWindow)
{
    struct Row {
        QSizeF size;
        double scale, left, top, bleedX, bleedY;
    };
    // The box is 1440 × 900 and the smaller of the two ratios sets the scale. At 2880 × 900 that
    // is 1, which leaves (2880 - 1440) / 2 = 720 on each side, and the bleed is 720 + 60 = 780. At
    // 1000 × 900 the box is 625 high, so it starts at (900 - 625) / 2 = 137.5; the bleed is in
    // stage units, so 137.5 / 0.6944 + 60 = 258.
    const Row rows[] = {
        {{1440, 900}, 1, 0, 0, 60, 60},
        {{2880, 900}, 1, 720, 0, 780, 60},
        {{1000, 900}, 1000.0 / 1440, 0, 137.5, 60, 258},
    };
    for (const Row &row : rows) {
        QImage image = blank(row.size.toSize());
        QPainter painter(&image);
        Canvas canvas(painter);
        const Shot shot{.canvas = canvas, .size = row.size};
        Stage stage(shot, 1, 0);
        EXPECT_NEAR(stage.scale, row.scale, 1e-9) << row.size.width();
        EXPECT_NEAR(stage.bleedX, row.bleedX, 1e-9) << row.size.width();
        EXPECT_NEAR(stage.bleedY, row.bleedY, 1e-9) << row.size.width();
        const QPointF corner = painter.transform().map(QPointF(0, 0));
        EXPECT_NEAR(corner.x(), row.left, 1e-9);
        EXPECT_NEAR(corner.y(), row.top, 1e-9);
        // The corner alone would not show a wrong scale, so the box's height is measured on the
        // canvas as well.
        EXPECT_NEAR(painter.transform().map(QPointF(0, 900)).y() - corner.y(), 900 * row.scale, 1e-9);
        // The stage has to be ended before the next check, because it holds its transform on the
        // painter until then.
        stage.end();
        EXPECT_TRUE(painter.transform().isIdentity());
    }
    QImage image = blank(QSize(1440, 900));
    QPainter painter(&image);
    Canvas canvas(painter);
    Stage stage({.canvas = canvas, .size = QSizeF(1440, 900)}, 1, 0);
    // The whole drawable area is the box grown by the bleed on each side: 1440 + 60 = 1500 and 900
    // + 60 = 960.
    EXPECT_EQ(stage.all(), QRectF(QPointF(-60, -60), QPointF(1500, 960)));
}

TEST(Kit, FitOfThePlayer)
{
    // The scale stays 1 because one side already fits exactly; the spare length of the other is
    // split in half: (2880 - 1440) / 2 = 720 across and (1800 - 900) / 2 = 450 down.
    const StageFit wide = fitStage(QSizeF(2880, 900)), tall = fitStage(QSizeF(1440, 1800));
    EXPECT_EQ(wide.scale, 1);
    EXPECT_EQ(wide.offsetX, 720);
    EXPECT_EQ(wide.offsetY, 0);
    EXPECT_EQ(tall.scale, 1);
    EXPECT_EQ(tall.offsetX, 0);
    EXPECT_EQ(tall.offsetY, 450);
    // A size without area, or one that is not a number, gives scale 0 instead of a division that
    // spreads NaN or infinity.
    EXPECT_EQ(fitStage(QSizeF(0, 900)).scale, 0);
    EXPECT_EQ(fitStage(QSizeF(kNaN, 900)).scale, 0);
}

TEST(Kit, StageZoomsAboutItsCentreAndMovesLayersByDepth)
{
    QImage image = blank(QSize(1440, 900));
    QPainter painter(&image);
    Canvas canvas(painter);
    const Shot shot{.canvas = canvas, .size = QSizeF(1440, 900), .time = 2};
    {
        // A zoom about (720, 450) leaves that point in place and pushes the corner out: 720 - 720
        // × 1.04 = -28.8 and 450 - 450 × 1.04 = -18. This stage is never ended by hand, so leaving
        // the block has to restore the painter before the next one opens.
        Stage stage(shot, 1.04, 0);
        const QPointF centre = painter.transform().map(QPointF(720, 450));
        const QPointF corner = painter.transform().map(QPointF(0, 0));
        EXPECT_NEAR(centre.x(), 720, 1e-9);
        EXPECT_NEAR(centre.y(), 450, 1e-9);
        EXPECT_NEAR(corner.x(), -28.8, 1e-9);
        EXPECT_NEAR(corner.y(), -18, 1e-9);
        EXPECT_EQ(stage.time, 2);
        EXPECT_EQ(stage.motion, 1);
    }
    {
        // The camera offset reaches the drawing only through layer(), multiplied by the layer's
        // depth: -40 × 0.5 = -20, and nothing at depth 0. The stage's own origin does not carry
        // it, which is why `origin` can serve as the reference.
        Stage stage(shot, 1, 0, {.camX = -40});
        const QPointF origin = painter.transform().map(QPointF(0, 0));
        QPointF half, fixed;
        stage.layer([&] { half = painter.transform().map(QPointF(0, 0)); }, 0.5);
        stage.layer([&] { fixed = painter.transform().map(QPointF(0, 0)); }, 0);
        EXPECT_NEAR(half.x() - origin.x(), -20, 1e-9);
        EXPECT_NEAR(fixed.x() - origin.x(), 0, 1e-9);
        EXPECT_EQ(painter.transform().map(QPointF(0, 0)), origin); // each layer restores
        stage.end();
        stage.end(); // a second end changes nothing
    }
    EXPECT_TRUE(painter.transform().isIdentity());
    const Shot still{.canvas = canvas, .size = QSizeF(1440, 900), .time = 2, .reduceMotion = true};
    // Under reduced motion the third argument replaces the shot's time, so 5.2 is shown instead of
    // 2, and motion drops to 0. In the stages above, the same argument had no effect on the time.
    Stage stage(still, 1, 5.2);
    EXPECT_EQ(stage.time, 5.2);
    EXPECT_EQ(stage.motion, 0);
}

// A shot without area used to make the bleed infinite, and every ridge loop then ran forever.
TEST(Kit, StageWithoutAreaDrawsNothingAndEnds)
{
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(100, 0), QSizeF(0, 100), QSizeF(kNaN, 100), QSizeF(kInf, 900)}) {
        QImage image = blank();
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&image);
            Canvas canvas(painter);
            const Shot shot{.canvas = canvas, .size = size};
            Stage stage(shot, 1.05, 0);
            EXPECT_FALSE(stage.visible());
            EXPECT_TRUE(std::isfinite(stage.bleedX) && std::isfinite(stage.bleedY));
            stage.layer([&] { fill(canvas, hills(stage, 500, 50, 0.01, 0), rgb(0xFF0000)); }, 1);
            // This goes straight to the painter and not through the stage, yet must leave no
            // pixel: a stage without area has to hold back everything drawn until end(), not just
            // its own layers.
            painter.fillRect(QRectF(0, 0, 200, 200), Qt::red);
            stage.end();
            // These run after the stage has ended, so they are no longer covered by it and must
            // turn down such a size themselves.
            backdrop(shot, {rgb(0x00FF00), rgb(0x0000FF)});
            vignette(shot, rgb(0x000000), 1);
        }
        EXPECT_TRUE(isBlank(image)) << size.width() << "x" << size.height();
    }
    // The path maker is asked directly as well, since its loop over the width has to end whoever
    // calls it.
    EXPECT_TRUE(hillsPath(kInf, 60, 500, 50, 0.01, 0).isEmpty());
    EXPECT_TRUE(hillsPath(kNaN, 60, 500, 50, 0.01, 0).isEmpty());
    // A frame absurdly wide for its height still makes a ridge of bounded size.
    EXPECT_LE(hillsPath(4.5e7, 60, 500, 50, 0.01, 0).elementCount(), 4010);
}

TEST(Kit, Paths)
{
    // Two separate strokes, 100 and 50 long, so trimming has to share its fraction over 150 in
    // all.
    QPainterPath two;
    two.moveTo(0, 0);
    two.lineTo(100, 0);
    two.moveTo(0, 50);
    two.lineTo(50, 50);
    EXPECT_TRUE(kit::trim(two, 0).isEmpty());
    EXPECT_NEAR(PathMeasure(kit::trim(two, 1)).totalLength(), 150, 1e-6);
    // Half of 150 is 75, which ends inside the first stroke; the second must not leave even an
    // empty contour behind.
    const QPainterPath half = kit::trim(two, 0.5);
    EXPECT_NEAR(PathMeasure(half).totalLength(), 75, 1e-6);
    EXPECT_EQ(PathMeasure(half).contours().size(), 1u);
    EXPECT_EQ(kit::along(two, -1).first, QPointF(0, 0));
    // Fractions outside 0 to 1 are held at the ends. The far end is (100, 0) and not (50, 50):
    // unlike trim, along follows only the first contour.
    EXPECT_EQ(kit::along(two, 2).first, QPointF(100, 0));
    EXPECT_NEAR(kit::along(two, 0.5).second, 0, 1e-9);

    QImage image = blank(QSize(2000, 1200));
    QPainter painter(&image);
    Canvas canvas(painter);
    Stage stage({.canvas = canvas, .size = QSizeF(1440, 900)}, 1, 0);
    // The ridge is a closed area that spans the stage and its bleed, -60 to 1500 across and down
    // to 960, so no gap opens at the edges. The stage is fitted to the shot's 1440 × 900, not to
    // the larger image.
    const QRectF ridge = hills(stage, 600, 100, 0.01, 0.5).boundingRect();
    EXPECT_NEAR(ridge.left(), -60, 1e-9);
    EXPECT_NEAR(ridge.right(), 1500, 1e-9);
    EXPECT_NEAR(ridge.bottom(), 960, 1e-9);
    // With a base line of 600 and a height of 100 the crest may rise at most 135 above the base,
    // so it stays at or below 465.
    EXPECT_GE(ridge.top(), 600 - 135 - 1e-9);
}

TEST(Kit, JumpTiming)
{
    const double at = 2;
    auto same = [](Hop h, double lift, double scaleX, double scaleY) {
        EXPECT_NEAR(h.lift, lift, 1e-9);
        EXPECT_NEAR(h.scaleX, scaleX, 1e-9);
        EXPECT_NEAR(h.scaleY, scaleY, 1e-9);
    };
    same(jump(at - 1, at), 0, 1, 1);
    // Just before take-off the figure is at its deepest crouch, which is why the time is taken a
    // hair early and the tolerance is wider.
    EXPECT_NEAR(jump(at - 0.0001, at).scaleY, 0.91, 1e-4);
    // The top of the jump falls at half the time in the air, here 0.31 of 0.62. Lift is negative
    // because y grows downwards.
    same(jump(at + 0.31, at), -80, 0.96, 1.06);
    // Shortly after touching down the figure is squashed: 0.07 lower and 0.6 × 0.07 = 0.042 wider.
    // By a full second after landing it is back at rest.
    const Hop landing = jump(at + 0.62 + 0.11, at);
    EXPECT_NEAR(landing.scaleY, 0.93, 1e-9);
    EXPECT_NEAR(landing.scaleX, 1.042, 1e-9);
    same(jump(at + 1.62, at), 0, 1, 1);
    // With the air time set to 1 the top moves to 0.5, and it follows the given height; the
    // stretch stays the same.
    same(jump(at + 0.5, at, {.air = 1, .height = 120}), -120, 0.96, 1.06);
}

TEST(Kit, GlowAddsLight)
{
    const QImage dark = blank(QSize(100, 100), rgb(0x101010));
    const QImage one = drawn(dark, [](Canvas &c) { glow(c, rgb(0x806040, 0.5), 50, 50, 20); });
    const QImage two = drawn(one, [](Canvas &c) { glow(c, rgb(0x806040, 0.5), 55, 50, 20); });
    EXPECT_GT(qRed(one.pixel(50, 50)), 0x10);
    // Column 52 lies within both glows, centred on 50 and 55, so the second has to brighten what
    // the first left.
    EXPECT_GT(qRed(two.pixel(52, 50)), qRed(one.pixel(52, 50)));
    EXPECT_EQ(one.pixel(2, 2), dark.pixel(2, 2)); // beyond 1.6 r nothing changes
}

TEST(Kit, BackdropAndVignette)
{
    QImage image = blank(QSize(300, 200));
    QPainter painter(&image);
    Canvas canvas(painter);
    const Shot shot{.canvas = canvas, .size = QSizeF(300, 200)};
    backdrop(shot, {rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF)});
    // The three colours are spread evenly from top to bottom. The limits stay under 255 because a
    // pixel is sampled at its centre, slightly off the pure colour.
    EXPECT_GT(qRed(image.pixel(150, 0)), 240);
    EXPECT_GT(qGreen(image.pixel(150, 100)), 240);
    EXPECT_GT(qBlue(image.pixel(150, 199)), 240);
    // White gives the vignette a known base of 255 to darken.
    image.fill(Qt::white);
    vignette(shot, rgb(0x000000), 0.8);
    // The vignette is centred at 0.46 of the height, 92 of 200, not at the middle row.
    EXPECT_EQ(image.pixel(150, 92), qRgb(255, 255, 255)); // the centre stays
    // The corner lies at 0.83 of the radius: 0.8 × (0.83 − 0.55) / 0.45 of the way to black.
    const double d = std::hypot(150, 107) / 222;
    // The bottom-left pixel is 150 across and 107 down from that centre. With the distance at 0.83
    // of the radius the darkening is about 0.5, so a red of about 128 is expected.
    EXPECT_NEAR(qRed(image.pixel(0, 199)), 255 * (1 - 0.8 * (d - 0.55) / 0.45), 3);
}

TEST(Kit, ActorDrawsThePictureOnItsFeetPoint)
{
    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const QImage empty = blank(QSize(300, 300));
    // A null picture draws nothing at all, not even the shadow, which is on by default.
    EXPECT_TRUE(isBlank(drawn(empty, [&](Canvas &c) { actor(c, QImage(), 150, 250, 200); })));
    // For size 200 with the feet at (150, 250) the box runs from 50 to 250 across and from 66 to
    // 266 down. The probes lie just inside two corners and just outside two sides. The shadow is
    // off because it could colour the probe below the feet.
    const QImage plain = drawn(empty, [&](Canvas &c) { actor(c, red, 150, 250, 200, {.shadow = 0}); });
    // The box: from -size/2 to size/2 across, from 0.92 size above the feet to 0.08 size below.
    EXPECT_EQ(plain.pixel(55, 72), qRgb(255, 0, 0));
    EXPECT_EQ(plain.pixel(245, 264), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(plain.pixel(150, 270)), 0);
    EXPECT_EQ(qAlpha(plain.pixel(45, 150)), 0);
    // A shadow sits under the feet, and it narrows as the figure rises.
    const QImage grounded = drawn(empty, [&](Canvas &c) { actor(c, QImage(red), 150, 150, 100, {.scaleY = 1}); });
    // At size 100 the box ends at 150 + 8 = 158, so row 158 is just below the grounded picture and
    // shows the shadow alone. A lift of -130 carries the picture far above that row.
    const QImage lifted = drawn(empty, [&](Canvas &c) { actor(c, QImage(red), 150, 150, 100, {.lift = -130}); });
    EXPECT_GT(qAlpha(grounded.pixel(125, 158)), qAlpha(lifted.pixel(125, 158)));
    // A tint colours only the picture's own pixels.
    QImage dot(64, 64, QImage::Format_ARGB32_Premultiplied);
    // The clear margin is what matters here: the white square lands on 100 to 200 across and 116
    // to 216 down. (150, 150) is inside it, while (60, 80) is in the box but in the margin, and
    // would turn blue if the tint filled the whole box.
    dot.fill(Qt::transparent);
    {
        QPainter p(&dot);
        p.fillRect(QRect(16, 16, 32, 32), Qt::white);
    }
    const QImage tinted = drawn(empty, [&](Canvas &c) { actor(c, dot, 150, 250, 200, {.shadow = 0, .tint = rgb(0x0000FF, 0.3)}); });
    EXPECT_LT(qRed(tinted.pixel(150, 150)), 230);
    EXPECT_EQ(qAlpha(tinted.pixel(60, 80)), 0);
}

TEST(Kit, WordsAndCards)
{
    const QImage empty = blank(QSize(800, 400));
    // Each drawing gets its own copy of the empty picture. The two checks after it require the kit
    // to close each layer it opened and to undo its transforms; otherwise whatever is drawn next
    // in a frame would be displaced or end up in the wrong layer.
    auto withShot = [&](const QString &detail, const std::function<void(const Shot &)> &draw) {
        QImage image = empty;
        QPainter painter(&image);
        Canvas canvas(painter);
        draw(Shot{.canvas = canvas, .size = QSizeF(800, 400), .title = QStringLiteral("Title"), .detail = detail});
        EXPECT_EQ(canvas.layerDepth(), 0);
        EXPECT_TRUE(painter.transform().isIdentity());
        return image;
    };
    const QColor ink = rgb(0x302020);
    EXPECT_TRUE(isBlank(withShot(QStringLiteral("Hello"), [&](const Shot &s) { words(s, {400, 200}, ink, 500, 200, 0); })));
    const QImage full = withShot(QStringLiteral("Hello"), [&](const Shot &s) { words(s, {400, 200}, ink, 500, 200, 1); });
    const QImage part = withShot(QStringLiteral("Hello"), [&](const Shot &s) { words(s, {400, 200}, ink, 500, 200, 0.1); });
    EXPECT_FALSE(isBlank(full));
    EXPECT_NE(full, part);
    // The last column holding any ink, or -1 for an empty picture.
    auto inkRight = [](const QImage &image) {
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    right = std::max(right, x);
        return right;
    };
    EXPECT_LT(inkRight(part), inkRight(full)); // the wipe runs from the left

    // The card's own progress rules: at 0 nothing appears, even with the writing's progress at 1.
    // The next line is the reverse, a full card whose writing has not begun.
    EXPECT_TRUE(isBlank(withShot(QStringLiteral("Hi"), [&](const Shot &s) { noteCard(s, {400, 200}, ink, 0, 250, 700, 1); })));
    const QImage card = withShot(QStringLiteral("Hi"), [&](const Shot &s) { noteCard(s, {400, 200}, ink, 1, 250, 700, 0); });
    EXPECT_GT(qAlpha(card.pixel(400, 200)), 250);
    // A card 200 high centred on 200 ends at row 300, so row 310 can only be coloured by its
    // shadow.
    const QImage plain = withShot(QString(), [&](const Shot &s) { paper(s.canvas, {400, 200}, 400, 200, {.shadow = 0}); });
    EXPECT_EQ(qAlpha(plain.pixel(400, 310)), 0); // no shadow below the card
    const QImage shadowed = withShot(QString(), [&](const Shot &s) { paper(s.canvas, {400, 200}, 400, 200); });
    EXPECT_GT(qAlpha(shadowed.pixel(400, 310)), 0);
}

TEST(Kit, MessageSizesCountCodePoints)
{
    // The probes sit on both sides of a step: 28 is the last length at full size and 29 the first
    // at 0.78, while 130 still gets 0.62 and 131 drops to 0.5.
    EXPECT_EQ(wordsStartSize(28, 58), 58);
    EXPECT_NEAR(wordsStartSize(29, 58), 58 * 0.78, 1e-9);
    EXPECT_NEAR(wordsStartSize(130, 58), 58 * 0.62, 1e-9);
    EXPECT_NEAR(wordsStartSize(131, 58), 58 * 0.5, 1e-9);
    // QString::size() counts UTF-16 units, where a character beyond the basic plane takes two; the
    // size steps need such a character to count once.
    EXPECT_EQ(runeCount(QStringLiteral("abc")), 3);
    // A family emoji is several code points joined; each counts.
    EXPECT_EQ(runeCount(QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7")), 5);
}

namespace {

QPainterPath roundedCard(const QRectF &card, double radius)
{
    QPainterPath p = newPath();
    p.addRoundedRect(card, radius, radius);
    return p;
}

} // namespace

// What cardCover names is only ever pixels the card's smoothed fill paints at full strength, and for
// the slight turns the scenes give their cards it is most of the card.
TEST(Kit, CardCoverLiesInsideTheFilledCard)
{
    struct Case {
        const char *name;
        QSizeF card;
        double radius;
        double turn; // radians
        double scale;
        QPointF at;
        double least; // the share of the card's device area it covers at least
    };
    const Case cases[] = {
        {"upright", {220, 140}, 26, 0, 1, {200.5, 150.25}, 0.75},
        {"zoomed", {220, 140}, 28, 0, 1.9, {200.3, 150.7}, 0.8},
        {"slight turn", {300, 100}, 28, -0.02, 1.25, {200, 150}, 0.6},
        {"other way", {300, 100}, 20, 0.015, 0.8, {201.4, 149.6}, 0.6},
        {"wide radius", {300, 120}, 120, -0.01, 1, {200, 150}, 0.4},
        {"round ends", {200, 60}, 60, 0, 1.5, {200, 150}, 0.3},
        {"turned far", {300, 100}, 28, 0.35, 1.2, {200, 150}, 0.1},
        {"on its side", {200, 120}, 20, M_PI / 2, 1, {200, 150}, 0.6},
        {"upside down", {200, 120}, 20, M_PI, 1, {200.5, 150.5}, 0.6},
    };
    for (const Case &c : cases) {
        QTransform t;
        // QTransform applies the last call first: the card is scaled, then turned about its
        // centre, then moved to `at`. The card's rectangle is centred on the origin for this
        // reason.
        t.translate(c.at.x(), c.at.y());
        t.rotateRadians(c.turn);
        t.scale(c.scale, c.scale);
        const QRectF card(-c.card.width() / 2, -c.card.height() / 2, c.card.width(), c.card.height());
        const QRect cover = cardCover(t, card, c.radius);
        ASSERT_FALSE(cover.isEmpty()) << c.name;
        // The cover is in device pixels, so the card's area is multiplied by the scale squared.
        // For "zoomed" that is 220 × 140 × 1.9² = 111188, of which at least 0.8 must be covered.
        // Without this lower bound a cover of one pixel would pass.
        EXPECT_GE(double(cover.width()) * cover.height(), c.least * c.card.width() * c.card.height() * c.scale * c.scale) << c.name;
        const QColor paper(0xFF, 0xFB, 0xF2);
        const QImage image = drawn(blank(QSize(400, 300), QColor(0x20, 0x10, 0x30)), [&](Canvas &canvas) {
            QPainter &p = canvas.painter();
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(t);
            p.fillPath(roundedCard(card, c.radius), paper);
        });
        // Some cards reach past the picture: 220 × 1.9 = 418 is wider than 400. The cover must
        // still lie within it, or the loop would read pixels that don't exist.
        ASSERT_TRUE(image.rect().contains(cover)) << c.name;
        int missed = 0;
        // QRect's bottom() and right() are the last row and column inside, hence <=. A pixel that
        // the smoothing mixed even slightly with the dark ground differs from the paper and counts
        // as missed.
        for (int y = cover.top(); y <= cover.bottom(); ++y)
            for (int x = cover.left(); x <= cover.right(); ++x)
                missed += image.pixel(x, y) != paper.rgba();
        EXPECT_EQ(missed, 0) << c.name;
    }
    // A sheared or mirrored card is not an upright rectangle's business: nothing is named.
    QTransform sheared, mirrored;
    sheared.shear(0.2, 0);
    mirrored.scale(-1, 1);
    const QRectF card(0, 0, 200, 100);
    EXPECT_TRUE(cardCover(sheared, card, 10).isEmpty());
    EXPECT_TRUE(cardCover(mirrored, card, 10).isEmpty());
    EXPECT_TRUE(cardCover(QTransform::fromScale(2, 1), card, 10).isEmpty());
    // Corners of radius 3 on both sides use up the whole width of 6, so no full-strength area is
    // named.
    EXPECT_TRUE(cardCover(QTransform(), QRectF(0, 0, 6, 100), 3).isEmpty());
}

// A blur that leaves out what an opaque shape then covers ends up as the whole blur under it, to
// the byte, wherever the covered rectangle lies against the blur's bands and edges.
TEST(Kit, BlurLeavesOutOnlyWhatIsCovered)
{
    const QRect cases[] = {
        {150, 100, 100, 60},   // inside
        {150, 64, 100, 96},    // on band edges
        {0, 0, 400, 300},      // everything
        {-50, 120, 200, 1},    // one row, out on the left
        {300, -40, 300, 400},  // past the right and top
        {500, 500, 20, 20},    // beyond the blur
        {},                    // nothing
    };
    // The colour has to be opaque: only then does it hide whatever the blur left undone beneath
    // it.
    const QColor cover(0xF0, 0xE8, 0xD0);
    for (const QRect &covered : cases) {
        // The covering rectangle is painted in both pictures and only `leave` differs, so a
        // mismatch means the blur changed something outside the area it was told to skip.
        const auto paint = [&](const QRect &leave) {
            return drawn(blank(QSize(400, 300), QColor(0x30, 0x50, 0x40)), [&](Canvas &canvas) {
                QPainter &p = canvas.painter();
                // The offset and the zoom put the blur's edges between device pixels, where a band
                // cut in the wrong place would show.
                p.translate(0.4, 0.3);
                p.scale(1.1, 1.1);
                drawBlurred(
                    p, QRectF(60, 50, 220, 140), 22,
                    [](QPainter &q) {
                        q.setPen(Qt::NoPen);
                        q.setBrush(QColor(20, 10, 40, 150));
                        q.drawRoundedRect(QRectF(60, 50, 220, 140), 20, 20);
                    },
                    4, leave);
                // The covered rectangle is in device pixels, as `leave` is, so the painter's
                // transform has to go before the fill.
                p.resetTransform();
                p.fillRect(covered, cover);
            });
        };
        EXPECT_EQ(paint(covered), paint(QRect())) << covered.x() << "," << covered.y() << " " << covered.width() << "x"
                                                  << covered.height();
    }
}

// A blur kept by its id is laid wherever its shape lies, between whole pixels and through a slow
// zoom, close to the blur made afresh, and a frame does not depend on which blurs came before it.
TEST(Kit, KeptBlurFollowsItsShapeAndForgetsWhatCameBefore)
{
    struct Place {
        const char *name;
        QPointF at;
        double scale;
        double turn;
    };
    const Place places[] = {
        {"whole pixels", {200, 150}, 1, 0},
        {"between pixels", {200.37, 149.81}, 1, 0},
        {"zoomed a little", {199.6, 150.2}, 1.013, 0},
        {"zoomed", {200, 150}, 1.7, 0},
        {"turned", {200.2, 150.6}, 1.2, -0.02},
    };
    const auto paint = [](const Place &place, quint64 keep) {
        return drawn(blank(QSize(400, 300), QColor(0x50, 0x70, 0x90)), [&](Canvas &canvas) {
            QPainter &p = canvas.painter();
            p.translate(place.at);
            // QPainter::rotate takes degrees, while the table holds radians: -0.02 is about -1.15
            // degrees.
            p.rotate(place.turn * 180 / M_PI);
            p.scale(place.scale, place.scale);
            const QRectF card(-110, -60, 220, 120);
            drawBlurred(
                p, card, 18,
                [&](QPainter &q) {
                    q.setPen(Qt::NoPen);
                    q.setBrush(QColor(30, 18, 40, 90));
                    q.drawRoundedRect(card, 24, 24);
                },
                4, {}, keep);
        });
    };
    for (const Place &place : places) {
        // Starting from an empty store makes the first picture below one whose blur was built for
        // this very place.
        dropKeptBlurs();
        // The id 0 keeps nothing, so `unkept` is the blur made afresh that the kept one is
        // measured against.
        const QImage fresh = paint(place, 7), unkept = paint(place, 0);
        EXPECT_LE(zq::testing::pictureDifference(fresh, unkept, {.alpha = false}).largest, 3) << place.name;
        // Two pictures without any blur would also agree, so the shadow has to have left a mark.
        EXPECT_NE(fresh, blank(QSize(400, 300), QColor(0x50, 0x70, 0x90))) << place.name;
        // After every other place has kept its own blur, and again after this one.
        for (const Place &other : places)
            paint(other, 7);
        // All places share the id 7, so a blur kept for another scale or turn could be picked up
        // here. The match must be exact, not merely close.
        EXPECT_EQ(paint(place, 7), fresh) << place.name;
    }
    // The store outlives this test, so it is emptied for those that follow.
    dropKeptBlurs();
}
