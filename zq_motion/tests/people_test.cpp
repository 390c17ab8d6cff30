/*
 * Draws people and checks single pixels, whole regions and pairs of images to see that clothes,
 * hair, hands and head lie where they should. One helper draws a person with a given rig straight
 * into the 400 × 460 box; the other goes through the renderer with fitting, gesture and time. Many
 * tests draw two looks that differ in one trait and ask which pixels changed. The texture mode and
 * the picture cache are global switches, so a test that turns them sets both before each drawing.
 */
#include "zq_paint/canvas.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/people_p.h"
#include "zq_motion/character/picture_cache.h"
#include "zq_motion/character/renderer.h"
#include "zq_motion/character/rig.h"
#include "zq_motion/character/texture_tiles.h"
#include "zq_motion/character/wardrobe.h"

#include "zq_motion/tools/render/sheets.h"
#include "zq_testing/test_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

// A person drawn straight into the character box at 1:1, with a given rig (no fitting, bob or lean).
QImage person(const CharacterLook &look, const Rig &rig, PaintStyle style = PaintStyle::plain)
{
    // At this size one pixel is one unit of the drawing, so the tests can use its coordinates as
    // pixel positions.
    QImage image(400, 460, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    Canvas canvas(p);
    const Painter painter(canvas, style);
    _human(look, painter, rig);
    return image;
}

// The size is in logical units and the image has size times dpr pixels: 400 × 460 at 2 gives 800 ×
// 920, and pixel positions double with it.
QImage frame(const CharacterLook &look, const DrawOptions &options, QSize size = {400, 460}, double dpr = 1,
             QColor background = Qt::transparent)
{
    QImage image(int(size.width() * dpr), int(size.height() * dpr), QImage::Format_ARGB32_Premultiplied);
    // Has to come before the painter is opened, which takes its scale from the image at that
    // point.
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    QPainter p(&image);
    CharacterRenderer::draw(p, QSizeF(size), look, options);
    return image;
}

// Alpha is left out, so a fully transparent pixel compares as black.
bool near(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Starts from human-1 with the facial hair taken off; traits not named here keep the values of
// that preset.
CharacterLook plain(const TraitList &traits)
{
    TraitList all = {{"facialHair", "None"}};
    all.insert(all.end(), traits.begin(), traits.end());
    return CharacterLook(QStringLiteral("human-1"), PaintStyle::plain, all);
}

// The mean absolute difference per channel of two images of one size, 0 … 255.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both images must have 32-bit pixels and the same size, as the rows are read as QRgb and the
    // second image is indexed by the first one's width and height.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x]))
                   + std::abs(qBlue(pa[x]) - qBlue(pb[x])) + std::abs(qAlpha(pa[x]) - qAlpha(pb[x]));
    }
    // Divides by four channels: if red alone is off by 4 in all pixels, the result is 1.
    return sum / (4.0 * a.width() * a.height());
}

} // namespace

TEST(People, CoveredHeadsShowNoHairForAnyStyle)
{
    QStringList styles = CharacterLook::options(QStringLiteral("hairStyle"));
    // Adds no hair at all and a text that mixes several style words, so that a cover must hide
    // hair whichever way the style is matched.
    styles << QStringLiteral("None") << QStringLiteral("Long curly braids");
    for (const char *cover : {"Hijab", "Turban"}) {
        for (const QString &style : styles) {
            const TraitList traits = {{QStringLiteral("headwear"), QLatin1String(cover)}, {QStringLiteral("hairStyle"), style}};
            // The two looks differ in hair colour alone, so a changed pixel can have no other
            // cause.
            const CharacterLook red = plain(traits).withTrait(QStringLiteral("hairColor"), QStringLiteral("Red"));
            const CharacterLook mint = red.withTrait(QStringLiteral("hairColor"), QStringLiteral("Mint"));
            const QImage a = person(red, Rig()), b = person(mint, Rig());
            // Only the eyebrows take the hair colour; any other pixel that follows it is hair showing.
            int changed = 0;
            for (int y = 0; y < 460; ++y)
                for (int x = 0; x < 400; ++x) {
                    const bool brows = y >= 124 && y <= 144 && x >= 150 && x <= 250;
                    if (!brows && a.pixel(x, y) != b.pixel(x, y))
                        ++changed;
                }
            EXPECT_EQ(changed, 0) << cover << " " << style.toStdString();
        }
    }
}

TEST(People, GarmentProbes)
{
    // Jeans are given on purpose: a dress must win over the bottom, which the last probe of this
    // look checks.
    const CharacterLook dress = plain({{"top", "Dress"}, {"bottom", "Jeans"}, {"bottomColor", "Dark denim"}});
    const QImage d = person(dress, Rig());
    const QColor skin = Wardrobe::skinOf(dress);
    // Below the dress's hem the bare legs show; no jeans are drawn at all.
    EXPECT_TRUE(near(d.pixel(170, 381), skin, 30)) << std::hex << d.pixel(170, 381);
    EXPECT_TRUE(near(d.pixel(230, 381), skin, 30));
    EXPECT_TRUE(near(d.pixel(170, 360), Wardrobe::topOf(dress), 30)); // the hem reaches y 375 here
    EXPECT_FALSE(near(d.pixel(150, 381), Wardrobe::bottomOf(dress), 40)); // where a trouser leg would be

    // The overalls take the bottom colour and the shirt above them the top colour, so the two
    // probes on the middle line must give different colours.
    const CharacterLook overalls = plain({{"top", "Overalls"}, {"bottomColor", "Denim"}, {"topColor", "Cream"}});
    const QImage o = person(overalls, Rig());
    EXPECT_TRUE(near(o.pixel(200, 305), rgb("879FBB"), 14)) << std::hex << o.pixel(200, 305);
    EXPECT_TRUE(near(o.pixel(200, 255), rgb("F1E6CF"), 20)) << std::hex << o.pixel(200, 255);
}

TEST(People, HeadTiltLeavesTheLowerBodyAlone)
{
    // The four looks cover the plain preset, braids, a hijab and long hair, which reach down from
    // the head to different depths.
    for (const TraitList &traits : {TraitList{}, TraitList{{"hairStyle", "Braids"}}, TraitList{{"headwear", "Hijab"}},
                                    TraitList{{"hairStyle", "Long curly"}, {"ageLook", "Young"}}}) {
        const CharacterLook look = plain(traits);
        Rig tilted;
        // A tilt of 0.1 radians, with the hands, bob and lean left at rest, so the head is the one
        // thing told to move.
        tilted.tilt = 0.1;
        const QImage a = person(look, Rig()), b = person(look, tilted);
        bool headMoved = false;
        for (int y = 0; y < 460; ++y)
            for (int x = 0; x < 400; ++x) {
                if (a.pixel(x, y) == b.pixel(x, y))
                    continue;
                // Rows 330 to 410 belong to the lower body. FAIL leaves the test at the first
                // changed pixel there, as one is enough to name the place.
                if (y >= 330 && y <= 410)
                    FAIL() << "pixel (" << x << ", " << y << ") changed";
                // Without this the test would also pass if the tilt were ignored and nothing moved
                // at all.
                headMoved = true;
            }
        EXPECT_TRUE(headMoved);
    }
}

TEST(People, BirthdayJumperLiesUnderTheArmsAndTheHatTurnsWithTheHead)
{
    const CharacterLook party = plain({{"birthday", "yes"}}), everyday = plain({});
    // Half-way through "hug" both hands lie on the chest: they look the same over the jumper.
    DrawOptions hug;
    hug.gesture = QStringLiteral("hug");
    hug.time = 2.5;
    // Samples the same gesture and time as the drawing, so the hand positions belong to the frame
    // that is probed.
    const Rig hugging = Rig::sample(hug.gesture, hug.time);
    const QImage withJumper = frame(party, hug), without = frame(everyday, hug);
    for (const QPointF hand : {hugging.leftHand, hugging.rightHand}) {
        // The rig gives the hands before the bob, which shifts the drawn figure up or down, so it
        // has to be added to find the pixel.
        const QPoint at = (hand + QPointF(0, hugging.bob)).toPoint();
        // A square of 9 × 9 pixels about each hand must match exactly. One pixel of the jumper
        // over a hand would differ.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                ASSERT_EQ(withJumper.pixel(at.x() + dx, at.y() + dy), without.pixel(at.x() + dx, at.y() + dy))
                    << "hand at (" << at.x() << ", " << at.y() << ")";
    }
    // "goodnight" tilts the head by 0.17: the hat's pompom turns with it about the head's pivot.
    DrawOptions night;
    night.gesture = QStringLiteral("goodnight");
    night.time = 2.5;
    const Rig sleepy = Rig::sample(night.gesture, night.time);
    const QImage tilted = frame(party, night);
    const QPointF level(0, 12 - 228); // the pompom's centre from the pivot (200, 228)
    // This is the usual rotation about the pivot. With the level offset (0, -216) and a tilt of
    // 0.17 the pompom moves to about x 236.5 and y 15.1 plus the bob.
    const QPointF turned(200 + level.x() * std::cos(sleepy.tilt) - level.y() * std::sin(sleepy.tilt),
                         228 + sleepy.bob + level.x() * std::sin(sleepy.tilt) + level.y() * std::cos(sleepy.tilt));
    EXPECT_TRUE(near(tilted.pixel(turned.toPoint()), rgb("D985BC"), 12));
    // The pompom must also be gone from its upright place, which a hat drawn without the tilt
    // would fill.
    EXPECT_FALSE(near(tilted.pixel(QPoint(200, int(12 + sleepy.bob))), rgb("D985BC"), 40));
}

TEST(People, ClaspedHandsMeetInAHeart)
{
    const CharacterLook look(QStringLiteral("human-1"));
    const Rig rig = Rig::sample(QStringLiteral("loveyou"), 2.5);
    ASSERT_TRUE(rig.claspedHands);
    // The styles put different textures on the skin, so the tolerances leave room for them, with
    // more at the lower probe.
    for (PaintStyle style : kPaintStyles) {
        const QImage image = person(look, rig, style);
        EXPECT_TRUE(near(image.pixel(200, 259), Wardrobe::skinOf(look), 30)) << int(style) << " " << std::hex << image.pixel(200, 259);
        EXPECT_TRUE(near(image.pixel(200, 296), Wardrobe::skinOf(look), 40)) << int(style); // and at the point
    }
}

TEST(People, FrameStaysInItsBoxAndDrawsTheSameTwice)
{
    // An opaque colour that the figure is not expected to use, so even a faint stroke outside the
    // box changes it.
    const QColor sentinel(0x12, 0x34, 0x56);
    for (const char *gesture : {"hug", "wave", "cheer", "confetti"}) {
        DrawOptions options;
        options.gesture = QLatin1String(gesture);
        options.time = 2.2;
        const CharacterLook look(QStringLiteral("human-2"), PaintStyle::stitched, {{"hairStyle", "Afro"}});
        // The height limits the scale to 1, so the 400-wide box is centred on columns 200 to 599.
        // The probed columns 199 and 600 are the first ones outside it.
        const QImage wide = frame(look, options, {800, 460}, 1, sentinel);
        for (int y = 0; y < 460; ++y)
            for (int x : {0, 100, 199, 600, 700, 799})
                ASSERT_EQ(wide.pixel(x, y), sentinel.rgb()) << gesture << " at " << x << "," << y;
        EXPECT_EQ(frame(look, options, {800, 460}, 2), frame(look, options, {800, 460}, 2)) << gesture;
    }
    // Empties the tiles so that the next frame has to build them, and the one after it can take
    // them from the cache.
    TextureTiles::clear();
    const CharacterLook look(QStringLiteral("human-4"), PaintStyle::speckled);
    const QImage cold = frame(look, {}, {400, 460}, 2);
    EXPECT_EQ(cold, frame(look, {}, {400, 460}, 2)); // from the cache as when first drawn
}

TEST(People, ZeroSizeDrawsNothingAndLeavesThePainterAsItWas)
{
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A transform that is not the identity shows whether a drawing that returns early resets the
    // painter instead of restoring it.
    p.translate(3, 4);
    const QTransform before = p.worldTransform();
    // One side of zero or less is enough for nothing to be drawn, also when the other side is
    // positive.
    for (QSizeF size : {QSizeF(0, 0), QSizeF(100, 0), QSizeF(-5, 40)})
        CharacterRenderer::draw(p, size, CharacterLook(QStringLiteral("human-0")));
    EXPECT_EQ(p.worldTransform(), before);
    p.end();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.pixel(x, y), 0u);
}

TEST(People, FitsTheBoxCentred)
{
    // 400 × 920: k = 1 with 230 units free above; the shadow's middle lands 230 lower than in the box.
    DrawOptions still;
    still.still = true;
    const QImage tall = frame(CharacterLook(QStringLiteral("human-1")), still, {400, 920});
    // Row 200 lies in the free strip of 230 above the box and has to stay transparent.
    EXPECT_EQ(qAlpha(tall.pixel(200, 200)), 0);
    EXPECT_GT(qAlpha(tall.pixel(200, 230 + 422)), 0); // the ground shadow
    EXPECT_GT(qAlpha(tall.pixel(200, 230 + 150)), 200); // the face
}

TEST(People, CachedDrawingMatchesTheLiteralReference)
{
    for (PaintStyle style : {PaintStyle::speckled, PaintStyle::stitched}) {
        for (int i = 0; i < 6; ++i) {
            const CharacterLook look(QStringLiteral("human-%1").arg(i), style);
            DrawOptions wave;
            wave.gesture = QStringLiteral("wave");
            wave.time = 2.6;
            // The reference is drawn with textures in full and without stored pictures. Both
            // switches are global, so they are turned back before the second frame, and the test
            // leaves tiled textures and the cache switched on.
            Painter::setTextureMode(TextureMode::literal);
            PictureCache::setEnabled(false);
            const QImage literal = frame(look, wave, {400, 460}, 2, Qt::white);
            Painter::setTextureMode(TextureMode::tiled);
            PictureCache::setEnabled(true);
            const QImage tiled = frame(look, wave, {400, 460}, 2, Qt::white);
            // Resampled pictures soften edges by a fraction of a pixel; nothing may move or go missing.
            EXPECT_LT(meanDifference(literal, tiled), 0.5) << "human-" << i << " style " << int(style);
            // Counts the pixels with a channel off by more than 48. A small part that moved would
            // hardly change the mean over the whole image, but shows up here.
            int far = 0;
            for (int y = 0; y < literal.height(); ++y)
                for (int x = 0; x < literal.width(); ++x) {
                    const QRgb a = literal.pixel(x, y), b = tiled.pixel(x, y);
                    far += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 48;
                }
            // The frame has 800 × 920 = 736000 pixels, so fewer than 1472 may differ that much.
            EXPECT_LT(far, literal.width() * literal.height() / 500) << "human-" << i << " style " << int(style);
            // One pair of pictures is written out for comparing by eye.
            if (i == 0 && style == PaintStyle::stitched) {
                literal.save(QDir(zq::testing::outputDir("motion")).filePath("texture-literal.png"));
                tiled.save(QDir(zq::testing::outputDir("motion")).filePath("texture-tiled.png"));
            }
        }
    }
}

TEST(Painter, EyesFadingAndHearts)
{
    // Gives a drawing function a painter on a white 100 × 100 image, so an untouched pixel reads
    // as pure white.
    auto draw = [](PaintStyle style, const std::function<void(const Painter &)> &fn) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        Canvas canvas(p);
        fn(Painter(canvas, style));
        return image;
    };
    // Below 0.2 the eye is the closed arc: nothing at the eye's middle. At 0.2 the open eye is a fifth high.
    const QImage closed = draw(PaintStyle::plain, [](const Painter &pt) { pt.eye(rgb("558FBD"), true, 50, 50, 0.19); });
    const QImage open = draw(PaintStyle::plain, [](const Painter &pt) { pt.eye(rgb("558FBD"), true, 50, 50, 0.2); });
    EXPECT_EQ(closed.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_NE(open.pixel(50, 50), qRgb(255, 255, 255));
    // The open eye spans about y 46.6 to 53.4, so y 45 is just above it.
    EXPECT_EQ(open.pixel(50, 45), qRgb(255, 255, 255)); // 34 × 0.2 = 6.8 high

    // The opacity is held between 0 and 1: 1.4 draws fully black and -0.2 draws nothing.
    const QImage opaque = draw(PaintStyle::plain, [](const Painter &pt) { pt.faded([&] { pt.flat(oval(10, 10, 80, 80), rgb("000000")); }, 1.4); });
    const QImage gone = draw(PaintStyle::plain, [](const Painter &pt) { pt.faded([&] { pt.flat(oval(10, 10, 80, 80), rgb("000000")); }, -0.2); });
    EXPECT_EQ(opaque.pixel(50, 50), qRgb(0, 0, 0));
    EXPECT_EQ(gone.pixel(50, 50), qRgb(255, 255, 255));

    // The stitched heart carries the seam along its outline; the plain one has none.
    const QImage plainHeart = draw(PaintStyle::plain, [](const Painter &pt) { pt.heart(rgb("D9475F"), 0, 0, 100); });
    const QImage seamed = draw(PaintStyle::stitched, [](const Painter &pt) { pt.heart(rgb("D9475F"), 0, 0, 100); });
    EXPECT_GT(meanDifference(plainHeart, seamed), 0.05);
    // Both images use the same style and colour, so the difference comes from the last argument,
    // which is false here and left at its default below.
    const QImage style1Flat = draw(PaintStyle::speckled, [](const Painter &pt) { pt.material(oval(5, 5, 90, 90), rgb("8FB8DE"), false); });
    const QImage style1Specks = draw(PaintStyle::speckled, [](const Painter &pt) { pt.material(oval(5, 5, 90, 90), rgb("8FB8DE")); });
    EXPECT_GT(meanDifference(style1Flat, style1Specks), 0.01);
}

TEST(ContactSheets, AreWrittenForPeopleAndEveryTraitFamily)
{
    const QString folder = zq::testing::outputDir("motion");
    const QStringList written = sheets::writeAll(folder);
    // At least 23 sheets, of which 19 match the number of trait keys.
    EXPECT_GE(written.size(), 1 + 19 + 3);
    // A file that was not written has size zero here and fails as well as one that is nearly
    // empty.
    for (const QString &file : written)
        EXPECT_GT(QFileInfo(file).size(), 10000) << file.toStdString();
}
