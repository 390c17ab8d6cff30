/*
 * Renders the parade scene and the picture-laying helpers beneath it, and compares pixels.
 * Solid-colour marchers let the layout tests find each figure by its colour, while premultiplied
 * characters feed the comparisons with literal drawing. Those draw the same frame twice, first
 * literally and then with the shortcuts from a cleared sprite cache, and bound the difference
 * instead of asking for equal pixels. The same measure holds drawTurnedPicture against QPainter's
 * drawImage.
 */
#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_probe.h"
#include "zq_raster/raster.h"

#include <QPainter>
#include <QTransform>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

// These colours lie far apart, so a search with tolerance 40 picks out one marcher at a time.
const QList<QColor> kMarchers = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 255, 255)};

SceneInputs marchers(int count)
{
    SceneInputs inputs;
    inputs.avatar = QImage();
    // Clearing first makes the list hold exactly count pictures, whatever SceneInputs starts with.
    inputs.characters.clear();
    // Colours repeat after four: a fifth marcher is red again, like the first.
    for (int i = 0; i < count; ++i)
        inputs.characters.append(zq::testing::solidPicture(kMarchers[i % 4]));
    return inputs;
}

} // namespace

TEST(Parade, FourMarchersSpreadEvenlyBetween500And1260)
{
    const QSize size(1440, 900);
    // The zoom at t = 3, worked out here to map pixels back to stage units. It has to agree with
    // the scene's own zoom, or every position below comes out shifted.
    const double zoom = 1 + 0.035 * inOut(span(3, 0, 6.6));
    const QImage frame = renderScene("parade", size, 3, marchers(4));
    // Four homes leave three gaps in 760 units: 500, 753.3, 1006.7 and 1260.
    const QList<double> homes = {500, 500 + 760.0 / 3, 500 + 2 * 760.0 / 3, 1260};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto patch = zq::testing::findColour(frame, kMarchers[i], 40);
        // Asserted, because the mean of a few stray pixels says nothing about where a marcher
        // stands.
        ASSERT_GT(patch.count, 1000);
        // Half a pixel turns a mean of pixel indices into a position measured at pixel centres.
        EXPECT_NEAR(zq::testing::pixelToStageX(QSizeF(size), zoom, patch.meanX + 0.5), homes[i], 8);
    }
}

TEST(Parade, OnlyTheFirstFourMarch)
{
    // Equal pictures at three moments show that a fifth entry changes nothing, not even the
    // spacing of the others.
    for (double t : {1.5, 3.0, 5.0}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(renderScene("parade", QSize(720, 450), t, marchers(5)), renderScene("parade", QSize(720, 450), t, marchers(4)));
    }
}

TEST(Parade, WithoutCharactersThereIsNoBannerAndNoMessage)
{
    // Neither input has characters, and blank also loses its words, so equal frames mean that the
    // words in none were not drawn.
    SceneInputs none = marchers(0), blank = none;
    blank.title.clear();
    blank.detail.clear();
    for (double t : {0.0, 2.5, 3.0, 3.8, 5.0, 6.6})
        EXPECT_EQ(renderScene("parade", QSize(720, 450), t, none), renderScene("parade", QSize(720, 450), t, blank)) << t;
    // The counterpart: one marcher does change the frame at 3.8, so the equalities above are not
    // those of a scene that ignores its characters.
    EXPECT_NE(renderScene("parade", QSize(720, 450), 3.8, marchers(1)), renderScene("parade", QSize(720, 450), 3.8, none));
}

// The marchers as the player hands them over: premultiplied, which our own sampling lays.
SceneInputs premultipliedMarchers()
{
    SceneInputs inputs;
    inputs.characters.clear();
    for (const QImage &picture : zq::testing::contractCharacters())
        inputs.characters.append(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return inputs;
}

TEST(Parade, PremultipliedMarchersDrawTheLiteralPicture)
{
    const SceneInputs inputs = premultipliedMarchers();
    // Two 16:10 sizes, one double the other, and a wide 5:2 one, so the marchers are sampled at
    // several scales.
    for (const QSize size : {QSize(720, 450), QSize(1440, 900), QSize(1000, 400)})
        for (double t : {0.9, 3.0, 4.45, 6.0}) {
            // The cache is cleared between the two drawings, so kept cannot reuse a sprite from an
            // earlier size or time.
            const auto [literal, kept] = zq::testing::literalAndKept([&] { return renderScene("parade", size, t, inputs); });
            const zq::testing::Closeness c = zq::testing::closeness(literal, kept);
            EXPECT_TRUE(c.close()) << size.width() << "x" << size.height() << " t=" << t << ": " << c.text().toStdString();
        }
}

// One character's picture, as read from its file and premultiplied, turned, stretched and placed
// between pixels, over a backdrop, both ways.
TEST(TurnedPicture, LaysThePictureAsQtDoes)
{
    // Islands of paint, opaque and translucent, between clear rows and columns: rows of the device
    // that pass from one island over clear texels into another.
    QImage islands(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with uninitialised pixels; the gaps between the islands are clear only
    // because of this fill.
    islands.fill(Qt::transparent);
    {
        // The painter has its own block so that it has finished with the picture before islands is
        // copied into the list below.
        QPainter p(&islands);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD1, 0x36, 0x4B));
        p.drawEllipse(QRectF(4, 4, 90, 70));
        // Alpha 140 makes this the translucent island. It shares rows 20 to 74 with the opaque
        // one, with clear texels from about 94 to 160 between them.
        p.setBrush(QColor(0x3A, 0x54, 0x6E, 140));
        p.drawEllipse(QRectF(160, 20, 90, 110));
        p.setBrush(QColor(0xF2, 0xC4, 0x6B));
        // The fractional corner leaves partly covered texels along the rectangle's edges.
        p.drawRect(QRectF(30.5, 180.25, 200, 40));
    }
    // The character goes in both as straight and as premultiplied ARGB, and neither may be
    // declined.
    for (const QImage &picture : {zq::testing::contractCharacters().at(1).convertToFormat(QImage::Format_ARGB32),
             zq::testing::contractCharacters().at(1).convertToFormat(QImage::Format_ARGB32_Premultiplied), islands}) {
        struct Case {
            double turn; // degrees
            double scale;
            QPointF at;
            QRect clip = QRect(0, 0, 420, 420);
        };
        // Upright, turned a little and a lot, a quarter and a half turn (steps along a row that
        // stand still or run backwards), mirrored, reaching past the picture's edges, and clipped
        // through the figure.
        for (const Case &c : {Case{0, 0.5, {200.3, 210.6}}, Case{2.9, 0.49, {150.5, 180.25}}, Case{-2.9, 1.3, {190, 300.7}},
                 Case{25, 0.8, {210.1, 220.9}}, Case{0, 1.75, {100.4, 120.2}}, Case{-1.2, 0.25, {60.6, 90.1}},
                 Case{90, 0.9, {230.4, 80.3}}, Case{180, 0.7, {210.5, 120.2}}, Case{-3.5, -0.8, {230.7, 140.1}},
                 Case{1.7, 0.75, {200.2, 250.6}, QRect(131, 97, 117, 123)}}) {
            const auto draw = [&](bool ours) {
                QImage image(420, 420, QImage::Format_ARGB32_Premultiplied);
                image.fill(QColor(0x9A, 0xC8, 0xE8));
                QPainter painter(&image);
                painter.setClipRect(c.clip);
                // Taken once the clip is set and while the painter is still untransformed; the
                // turn and scale come after it.
                const std::optional<PixelReach> reach = wholePixelReach(painter);
                painter.translate(c.at);
                painter.rotate(c.turn);
                // The height is stretched slightly more than the width, so the axes differ: a
                // scale of 0.5 becomes 0.5 across and 0.51 down.
                painter.scale(c.scale, 1.02 * c.scale);
                // The painter's origin, and so c.at, falls midway across this box and 21 units
                // above its bottom edge. The picture turns about that point.
                const QRectF box(-128, -235, 256, 256);
                // Qt's drawing below serves as the reference when ours is false and as the
                // fallback when the sampling declines. Only the second case fails the test.
                if (!ours || !reach || !drawTurnedPicture(painter, box, picture, *reach)) {
                    EXPECT_FALSE(ours) << "our sampling declined";
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setRenderHint(QPainter::SmoothPixmapTransform);
                    painter.drawImage(box, picture);
                }
                return image;
            };
            const QImage qt = draw(false), ours = draw(true);
            EXPECT_NE(qt, QImage(qt.size(), qt.format()));
            const zq::testing::Closeness closeness = zq::testing::closeness(qt, ours);
            // A mean alone would hide a few badly wrong pixels in a large picture, so the share of
            // far ones is bounded too.
            EXPECT_LE(closeness.mean, 0.1) << c.turn << " " << c.scale << ": " << closeness.text().toStdString();
            EXPECT_LE(closeness.farShare, 0.001) << c.turn << " " << c.scale << ": " << closeness.text().toStdString();
        }
    }
}

// Where our sampling cannot show the picture as Qt does, it declines and draws nothing.
TEST(TurnedPicture, DeclinesWhatItCannotLay)
{
    const QImage character = zq::testing::contractCharacters().at(0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage framed = character.copy();
    framed.setPixel(0, 100, qRgba(10, 10, 10, 255)); // a picture that reaches its edge
    struct Case {
        const char *what;
        QImage picture;
        double opacity;
        QPainter::CompositionMode mode;
        bool roundClip;
    };
    const QList<Case> cases = {
        {"opaque", zq::testing::contractCharacters().at(0).convertToFormat(QImage::Format_RGB32), 1, QPainter::CompositionMode_SourceOver,
            false},
        {"reaches its edge", framed, 1, QPainter::CompositionMode_SourceOver, false},
        {"at an opacity", character, 0.5, QPainter::CompositionMode_SourceOver, false},
        {"another mode", character, 1, QPainter::CompositionMode_Plus, false},
        {"a round clip", character, 1, QPainter::CompositionMode_SourceOver, true},
    };
    for (const Case &c : cases) {
        QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // A copy from before the painter opens, to show later that declining left every pixel
        // alone.
        const QImage before = image.copy();
        QPainter painter(&image);
        if (c.roundClip) {
            QPainterPath round;
            round.addEllipse(QRectF(10, 10, 280, 280));
            painter.setClipPath(round);
        }
        const std::optional<PixelReach> reach = wholePixelReach(painter);
        // Opacity, mode and turn are set after the reach was taken, so the reach cannot carry
        // them; drawTurnedPicture has to notice them on the painter.
        painter.setOpacity(c.opacity);
        painter.setCompositionMode(c.mode);
        painter.rotate(2);
        // An empty reach counts as declining too, and the && keeps it from being dereferenced.
        const bool drawn = reach && drawTurnedPicture(painter, QRectF(20, 20, 250, 250), c.picture, *reach);
        painter.end();
        EXPECT_FALSE(drawn) << c.what;
        EXPECT_EQ(image, before) << c.what;
    }
}

// The figure with its tint and light (rain, fairground) and without, against the kit's literal one,
// washed pixel by pixel and laid from the washed picture.
TEST(PlainActor, LaysTheKitsFigure)
{
    struct Case {
        const char *what;
        kit::ActorStyle style;
        double scale;
    };
    const QList<Case> cases = {
        {"plain", {.rot = 0.04, .scaleX = 1.03, .scaleY = 0.95}, 0.5},
        {"tinted", {.lift = -30, .rot = -0.02, .tint = rgb(0x3A546E, 0.22)}, 1},
        {"lit", {.light = rgb(0xFFDFA0), .lightAmt = 0.3, .lightAt = QPointF(200, -200), .rot = 0.015}, 1.2},
        {"tinted and lit",
            {.light = rgb(0xFFD98A), .lightAmt = 0.4, .lightAt = QPointF(180, -300), .rot = 0.02, .tint = rgb(0x2E2552, 0.22)}, 2.003},
        {"lit where the kit puts it", {.lightAmt = 0.8, .scaleX = 1.1, .scaleY = 0.9}, 0.7},
        {"tint clearing", {.lift = -12, .tint = rgb(0x3A546E, 0.093)}, 2.09},
    };
    using Lay = void (*)(Canvas &, const std::optional<PixelReach> &, const QImage &, double, double, double, const kit::ActorStyle &);
    // The casts give both functions one pointer type, so the whole table runs through each of
    // them.
    for (const Lay lay : {Lay(plainActor), Lay(fadingActor)})
    for (const Case &c : cases) {
        const auto draw = [&] {
            QImage image(900, 900, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x6F, 0x8A, 0xA3));
            QPainter painter(&image);
            painter.setClipRect(QRectF(0, 0, 900, 900));
            Canvas canvas(painter);
            const std::optional<PixelReach> reach = wholePixelReach(painter);
            canvas.scale(c.scale, c.scale);
            // Dividing by the scale cancels the canvas scaling: at scale 2 the x is 165.2, which
            // lands on device pixel 330.4 again. The 340 is not divided, so the figure itself
            // still grows with the scale.
            lay(canvas, reach, zq::testing::contractAvatar(), 330.4 / c.scale, 700.3 / c.scale, 340, c.style);
            return image;
        };
        // One lay function draws both pictures; the literal switch inside literalAndKept decides
        // which way it goes.
        const auto [literal, ours] = zq::testing::literalAndKept(draw);
        const zq::testing::Closeness closeness = zq::testing::closeness(literal, ours);
        const std::string what = std::string(c.what) + (lay == Lay(fadingActor) ? " (washed picture)" : "");
        EXPECT_LE(closeness.mean, 0.1) << what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.001) << what << ": " << closeness.text().toStdString();
    }
}

// Below the houses' tops the backdrop is filled only where no house front or street covers it:
// a pixel missed there stays see-through. Drawn onto a clear picture, every pixel of the shot must
// come out opaque, at the window's sizes, wide and tall shots, a doubled picture and a shot placed
// between pixels.
TEST(Parade, TheBackdropShowsWhereNoHouseOrStreetCoversIt)
{
    const zq::testing::Placement cases[] = {
        {QSize(1440, 900), 1, {}},
        {QSize(2880, 1800), 1, {}},
        {QSize(1440, 450), 1, {}},
        {QSize(600, 900), 1, {}},
        {QSize(1000, 400), 1, QPointF(3.5, 0.25)},
        {QSize(720, 450), 2, QPointF(0.37, 0.61)},
    };
    const SceneInputs inputs = premultipliedMarchers();
    for (const zq::testing::Placement &c : cases)
        for (double t : {0.5, 3.0, 6.0}) {
            SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " ratio " << c.pixelRatio << " t=" << t);
            const auto [literal, kept] = zq::testing::placedLiteralAndKept("parade", c, t, inputs);
            // This looks for holes in the kept drawing alone; the closeness below then ties it to
            // the literal one.
            EXPECT_EQ(zq::testing::clearPixelsInShot(kept, c), 0);
            // Opaque pixels are not enough: a gap filled with the wrong colour would pass the
            // count above.
            const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
            EXPECT_TRUE(near.close()) << near.text().toStdString();
        }
}
