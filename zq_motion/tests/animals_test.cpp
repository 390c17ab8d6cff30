/*
 * Renders figures into images and reads pixels back to check colours, places and timing. Some
 * tests paint straight into the character box, which gives fixed coordinates to probe; others go
 * through the renderer with a gesture and a time, as whole frames. Probes look at one point,
 * search an area for a colour, or compare two pictures. Many checks for something absent are
 * paired with a case where the same probe finds it. The texture mode and the picture cache are
 * shared settings, so the tests that switch them set them back.
 */
#include "zq_paint/canvas.h"
#include "zq_motion/character/animals.h"
#include "zq_motion/character/animals_p.h"
#include "zq_motion/character/creatures_p.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/character/picture_cache.h"
#include "zq_motion/character/props.h"
#include "zq_motion/character/renderer.h"
#include "zq_motion/character/rig.h"

#include "zq_testing/test_paths.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace zq;

namespace {

// One drawing straight into the character box at 1:1 (no fitting, bob or lean).
QImage boxImage(const std::function<void(const Painter &)> &draw, PaintStyle style = PaintStyle::plain)
{
    QImage image(400, 460, QImage::Format_ARGB32_Premultiplied);
    // The opaque white ground lets two drawings be compared with plain image equality.
    image.fill(Qt::white);
    QPainter p(&image);
    Canvas canvas(p);
    const Painter painter(canvas, style);
    draw(painter);
    return image;
}

// The body painter of any identifier with a given rig, as the renderer dispatches it.
QImage body(const QString &id, const Rig &rig, double t = 0, PaintStyle style = PaintStyle::plain)
{
    // The style goes both into the look and, through boxImage, into the painter, so the two agree.
    const CharacterLook look(id, style);
    return boxImage(
        [&](const Painter &pt) {
            // A null result picks the creature painter, which also takes identifiers that no table
            // knows.
            if (const Species *species = findSpecies(id))
                _species(look, pt, rig, *species, t);
            else
                _creature(look, pt, rig, t);
        },
        style);
}

// A whole frame at the box's own scale (k = 1) on a transparent ground.
QImage frame(const CharacterLook &look, const DrawOptions &options)
{
    QImage image(400, 460, QImage::Format_ARGB32_Premultiplied);
    // A transparent ground lets tests tell unpainted pixels (alpha 0) from painted ones and
    // measure how opaque a fading item is.
    image.fill(Qt::transparent);
    QPainter p(&image);
    CharacterRenderer::draw(p, QSizeF(400, 460), look, options);
    return image;
}

DrawOptions at(const QString &gesture, double time)
{
    DrawOptions o;
    o.gesture = gesture;
    o.time = time;
    return o;
}

int distance(QRgb pixel, const QColor &colour)
{
    // The largest difference of a single channel counts, not the sum: (100, 100, 100) against
    // (104, 97, 100) gives 4. Alpha plays no part.
    return std::max({std::abs(qRed(pixel) - colour.red()), std::abs(qGreen(pixel) - colour.green()),
                     std::abs(qBlue(pixel) - colour.blue())});
}

// True when some pixel of the rectangle lies within `tolerance` of the colour (alpha ignored,
// premultiplied pixels are read back unpremultiplied).
bool shows(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 6)
{
    // QRect's right and bottom are the last column and row inside it, hence the <= in both loops.
    // Pixels with alpha of 200 or less are passed over, so a faint or half-covered pixel cannot
    // count as a match. The area has to lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 200 && distance(image.pixel(x, y), colour) <= tolerance)
                return true;
    return false;
}

bool sameRegion(const QImage &a, const QImage &b, const QRect &area)
{
    // Exact equality is wanted here, without tolerance: the tests use it to show that a part did
    // not move at all, or that it did.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

QColor unpremultiplied(QRgb pixel)
{
    // A half-transparent pixel in a premultiplied image has its channels scaled down by alpha;
    // dividing that out gives back the colour that was painted.
    return QColor::fromRgba(qUnpremultiply(pixel));
}

QRgb pixelAt(const QImage &image, double x, double y)
{
    // Pixel n covers n up to n + 1, so 347.5 reads column 347. Flooring also keeps negative values
    // from rounding towards zero.
    return image.pixel(int(std::floor(x)), int(std::floor(y)));
}

} // namespace

TEST(SpeciesTable, MatchesTheKnownIdentifiersAndItsVocabulary)
{
    const QStringList known = CharacterLook::knownCharacters();
    // This has to stop the test on failure, since the loop below indexes the known identifiers by
    // table position.
    ASSERT_EQ(speciesTable().size(), 26u);
    const QStringList ears = {"pointy", "round", "big", "tiny", "side", "elephant", "tufts", "floppy", "none"};
    const QStringList muzzles = {"cream", "dark", "mask", "slothmask", "snout", "capy", "bill", "beak", "trunk", "none"};
    const QStringList tails = {"thin", "bushy", "puff", "curly", "flat", "mane", "none"};
    const QStringList patterns = {"stripes", "spots", "dots", "feathers", "curls", "rings", "none"};
    auto text = [](std::string_view v) { return QString::fromLatin1(v.data(), qsizetype(v.size())); };
    for (size_t i = 0; i < speciesTable().size(); ++i) {
        const SpeciesEntry &entry = speciesTable()[i];
        const QString key = text(entry.key);
        // The table must keep the order of the known identifiers: its row 0 is matched with entry
        // 12, its last row, 25, with entry 37.
        EXPECT_EQ(known.at(12 + qsizetype(i)), key); // six people and six creatures come first
        // Comparing addresses requires the lookup to return the table's own row and not a copy.
        EXPECT_EQ(findSpecies(key), &entry.species);
        const Species &s = entry.species;
        // The colours are held as text, so a mistyped one would otherwise show up only when that
        // animal is drawn.
        for (std::string_view colour : {s.fur, s.belly, s.innerEar, s.nose, s.patternColor, s.eyeColor})
            EXPECT_TRUE(tryRgb(text(colour)).has_value()) << key.toStdString();
        EXPECT_TRUE(ears.contains(text(s.ears))) << key.toStdString();
        EXPECT_TRUE(muzzles.contains(text(s.muzzle))) << key.toStdString();
        EXPECT_TRUE(tails.contains(text(s.tail))) << key.toStdString();
        EXPECT_TRUE(patterns.contains(text(s.pattern))) << key.toStdString();
    }
    // The fox is drawn by the creature painter and so must have no row here; the next check shows
    // that the lookup is case-sensitive.
    EXPECT_EQ(findSpecies(QStringLiteral("fox")), nullptr);
    EXPECT_EQ(findSpecies(QStringLiteral("Kitty")), nullptr);
    EXPECT_EQ(speciesLabel(*findSpecies(QStringLiteral("owl"))), QStringLiteral("Bookish owl"));
}

TEST(Animals, BeaksAndBillsNeverShowAMouth)
{
    // The rig asks for an open mouth, so a beaked animal passes only if its painter ignores that
    // request.
    Rig open;
    open.mouth = QStringLiteral("open");
    const QColor mouth = rgb("64352F");
    const QRect area(176, 200, 48, 50);
    for (const char *id : {"penguin", "duckling", "owl"})
        EXPECT_FALSE(shows(body(QString::fromLatin1(id), open), area, mouth, 4)) << id;
    // The probe does see an open mouth where one is drawn.
    for (const char *id : {"kitty", "fox", "bunny", "somebody"})
        EXPECT_TRUE(shows(body(QString::fromLatin1(id), open), area, mouth, 4)) << id;
    // The bunny's split lip replaces the shared smile.
    EXPECT_FALSE(shows(body(QStringLiteral("bunny"), Rig()), area, mouth, 4));
}

TEST(Animals, FeetColours)
{
    // Foot centres (161, 392.5) and (239, 392.5).
    struct Case {
        const char *id;
        const char *colour;
    } cases[] = {{"redpanda", "4A2C24"}, {"duckling", "F09A3E"}, {"penguin", "EEB349"}, {"fox", "77503B"}};
    for (const Case &c : cases) {
        // Both feet are probed, so a colour applied to one side only would fail.
        const QImage image = body(QString::fromLatin1(c.id), Rig());
        for (double x : {161.0, 239.0})
            EXPECT_LE(distance(pixelAt(image, x, 392), rgb(c.colour)), 8) << c.id << " at " << x;
    }
    // Paws and feet of other rows are derived from the fur.
    const QImage pup = body(QStringLiteral("pup"), Rig());
    // The expected colour is computed with the same mix helper from the fur and a dark tone at
    // 0.15, with a tolerance of 8 per channel.
    EXPECT_LE(distance(pixelAt(pup, 161, 392), mix(rgb("DDAE72"), rgb("3D2E33"), 0.15)), 8);
}

TEST(Animals, HeldItemsGoAndComeBackOnceAGesture)
{
    // Sampled every millisecond through every gesture and a little beyond its end: an animal's own
    // item goes out of sight and comes back at most once, and never for less than 0.2 s.
    for (const SpeciesEntry &entry : speciesTable()) {
        const std::string_view item = entry.species.held;
        // Animals without an item of their own have nothing to hide.
        if (item.empty())
            continue;
        for (const QString &gesture : Rig::gestures()) {
            // since holds the time of the last change and starts at 0, so an item that vanishes
            // within the first 200 ms fails too.
            int changes = 0, since = 0;
            bool shown = heldItemShown(item, Rig::sample(gesture, 0));
            for (int ms = 1; ms <= 5700; ++ms) {
                const bool now = heldItemShown(item, Rig::sample(gesture, ms / 1000.0));
                if (now == shown)
                    continue;
                ++changes;
                // An item hidden at 600 ms and back at 750 ms gives 750 - 600 = 150 and fails.
                // This catches flicker where a hand hovers around the hiding limit.
                EXPECT_GE(ms - since, 200) << entry.key << ' ' << gesture.toStdString() << " at " << ms << " ms";
                shown = now;
                since = ms;
            }
            // Two changes are one disappearance and one return. Together with the check that the
            // item is shown at the end, this rules out both a second disappearance and an item
            // that stays away.
            EXPECT_LE(changes, 2) << entry.key << ' ' << gesture.toStdString();
            EXPECT_TRUE(shown) << entry.key << ' ' << gesture.toStdString();
        }
    }
}

TEST(Animals, HeldItemGivesWayToPropsAndClaspedHands)
{
    const Species *kitty = findSpecies(QStringLiteral("kitty"));
    // The copy differs from the kitty in the held item alone. Equal pictures therefore mean that
    // the item was not drawn, and different ones that it was, without knowing what it looks like.
    Species emptyHanded = *kitty;
    emptyHanded.held = {};
    const CharacterLook look(QStringLiteral("kitty"));
    auto draw = [&](const Species &species, const Rig &rig) {
        return boxImage([&](const Painter &pt) { _species(look, pt, rig, species, 0); });
    };
    Rig withProp;
    withProp.prop = QStringLiteral("cookie");
    Rig clasped;
    clasped.claspedHands = true;
    // The prop itself appears in both pictures, so only the kitty's own item could make them
    // differ.
    EXPECT_EQ(draw(*kitty, withProp), draw(emptyHanded, withProp));
    EXPECT_EQ(draw(*kitty, clasped), draw(emptyHanded, clasped));
    // At rest the tumbler is there, at the left hand.
    const QRect hand(110, 240, 50, 90);
    // Without this check the equalities above would also pass if the item were never drawn.
    EXPECT_FALSE(sameRegion(draw(*kitty, Rig()), draw(emptyHanded, Rig()), hand));
    // Hands raised to the face put it out of sight rather than in front of the eyes.
    for (const char *gesture : {"sob", "shy", "thumbsup"}) {
        const Rig raised = Rig::sample(QString::fromLatin1(gesture), 2.5);
        // Makes sure that neither of the two causes tested above is at work, so only the raised
        // hands can be what hides the item.
        ASSERT_TRUE(raised.prop.isEmpty() && !raised.claspedHands) << gesture;
        EXPECT_EQ(draw(*kitty, raised), draw(emptyHanded, raised)) << gesture;
    }
    // The balloon floats beside the head and stays.
    EXPECT_FALSE(heldItemCoversFace("balloon", Rig::sample(QStringLiteral("thumbsup"), 2.5).leftHand));
    EXPECT_FALSE(heldItemCoversFace("stanley", Rig().leftHand));

    // The raccoon's own cookie is the gesture cookie, 8 units higher and never with the heart.
    const QImage own = boxImage([](const Painter &pt) { _hold(pt, "cookie", QPointF(100, 100), 0); });
    const QImage prop = boxImage([](const Painter &pt) { Props::prop(QStringLiteral("cookie"), pt, 100, 92); });
    EXPECT_EQ(own, prop);
}

TEST(Animals, BalloonHangsAboveTheHand)
{
    const QImage elephant = body(QStringLiteral("elephant"), Rig(), 0);
    const QPointF hand = Rig().leftHand;
    // The probe sits 70 units left of the hand and 144 above it, where the balloon is at time 0.
    EXPECT_LE(distance(pixelAt(elephant, hand.x() - 70, hand.y() - 144), rgb("F28B9B")), 6);
    // It sways with time while the string stays tied: a quarter period later the centre has moved.
    const QImage later = body(QStringLiteral("elephant"), Rig(), M_PI / 2 / 1.3);
    EXPECT_LE(distance(pixelAt(later, hand.x() - 64, hand.y() - 144), rgb("F28B9B")), 6);
}

TEST(Animals, HatsTurnWithTheHeadNeckItemsDoNot)
{
    Rig tilted;
    tilted.tilt = 0.1;
    const QImage frog = body(QStringLiteral("frog"), Rig()), frogTilted = body(QStringLiteral("frog"), tilted);
    // The crown's jewel (200, 86) turns about (200, 229).
    const double r = 229 - 86;
    EXPECT_LE(distance(pixelAt(frog, 200, 86), rgb("E36B86")), 6);
    EXPECT_LE(distance(pixelAt(frogTilted, 200 + r * std::sin(0.1), 229 - r * std::cos(0.1)), rgb("E36B86")), 6);
    // The old place must have lost the jewel's colour, otherwise a hat drawn twice or a jewel
    // smeared across both places would pass.
    EXPECT_GT(distance(pixelAt(frogTilted, 200, 86), rgb("E36B86")), 30);

    const QImage cow = body(QStringLiteral("cow"), Rig()), cowTilted = body(QStringLiteral("cow"), tilted);
    // The region below the head must match pixel for pixel although the head has turned. The
    // colour check after it shows that the item is really there.
    EXPECT_TRUE(sameRegion(cow, cowTilted, QRect(184, 262, 32, 30)));
    EXPECT_LE(distance(pixelAt(cowTilted, 200, 276), rgb("F2C14E")), 8);
}

TEST(Animals, UnknownNamesDrawNothing)
{
    const QImage blank = boxImage([](const Painter &) {});
    // Each entry gives a drawing function a name it does not know; the empty name is tried for the
    // hat as well.
    const std::function<void(const Painter &)> draws[] = {
        [](const Painter &pt) { _hat(pt, "none", 1); },
        [](const Painter &pt) { _hat(pt, "", 1); },
        [](const Painter &pt) { _neck(pt, "tie", 1); },
        [](const Painter &pt) { _hold(pt, "sandwich", QPointF(200, 200), 1); },
        [](const Painter &pt) { Props::prop(QStringLiteral("kite"), pt, 200, 200); },
    };
    for (const auto &draw : draws) {
        // Every draw starts from a fresh copy, so marks left by one cannot be blamed on the next.
        QImage image = blank.copy();
        QPainter p(&image);
        // An unknown name must also leave the transform alone: a translation left behind would
        // shift whatever is painted next, even though this image stays blank.
        const QTransform before = p.transform();
        Canvas canvas(p);
        draw(Painter(canvas, PaintStyle::plain));
        EXPECT_EQ(p.transform(), before);
        // Painting is ended before the image is compared.
        p.end();
        EXPECT_EQ(image, blank);
    }
}

TEST(Creatures, AnyOtherIdentifierIsThePlainFigure)
{
    const QImage plain = body(QStringLiteral("somebody"), Rig());
    EXPECT_LE(distance(pixelAt(plain, 200, 150), rgb("ED933F")), 12); // head in the fox colour
    EXPECT_LE(distance(pixelAt(plain, 200, 333), rgb("FFF0D9")), 8);  // cream belly
    // Here the distance must be large: the point lies where a tail would be, and anything near the
    // fox colour there means that one was drawn.
    EXPECT_GT(distance(pixelAt(plain, 80, 320), rgb("ED933F")), 60);  // no tail
    EXPECT_FALSE(shows(plain, QRect(90, 40, 70, 60), rgb("ED933F"), 40)); // no ears
    // The fox has both.
    const QImage fox = body(QStringLiteral("fox"), Rig());
    // The same area and tolerance as in the check for missing ears, so that check is known to look
    // in the right place.
    EXPECT_TRUE(shows(fox, QRect(90, 40, 70, 60), rgb("ED933F"), 40));
    EXPECT_TRUE(shows(fox, QRect(70, 300, 20, 20), rgb("ED933F"), 40));
}

TEST(Frame, MissYouHeartFliesOut)
{
    const CharacterLook fox(QStringLiteral("fox"));
    const QImage early = frame(fox, at(QStringLiteral("missyou"), 1.6));
    const QImage blown = frame(fox, at(QStringLiteral("missyou"), 2.5));
    // The heart's design box at (332, 108), size 31: its middle is (347.5, 123.5).
    EXPECT_EQ(qAlpha(pixelAt(early, 347.5, 123.5)), 0);
    // Both frames are probed at the same point, which is empty at 1.6 s and covered at 2.5 s.
    const QRgb heart = pixelAt(blown, 347.5, 123.5);
    EXPECT_NEAR(qAlpha(heart) / 255.0, 0.45, 0.03);
    // The heart is only 0.45 opaque over a transparent ground, so its colour is compared after the
    // alpha has been divided out.
    EXPECT_LE(distance(unpremultiplied(heart).rgb(), rgb("DC8695")), 8);
    // 31 × 0.9 = 27.9 puts the tip at about y = 136, so a pixel at y = 140 is painted only if the
    // heart is too large or too low.
    EXPECT_EQ(qAlpha(pixelAt(blown, 338, 140)), 0); // below the heart's tip (108 + 31 × 0.9)
}

TEST(Frame, PhotoFlashAndPrint)
{
    const CharacterLook fox(QStringLiteral("fox"));
    // The frames differ only in time and in the affection trait, so the sampled areas can be
    // compared between calls.
    auto photo = [&](double t, bool partner = false) {
        const CharacterLook look = partner ? fox.withTrait(QStringLiteral("affection"), QStringLiteral("partner")) : fox;
        return frame(look, at(QStringLiteral("photo"), t));
    };
    const QColor flash = rgb("FFF3B8"), print = rgb("C8DCD4");
    // The flash: from 1.7 s to 2.7 s, full at 2.2 s.
    EXPECT_FALSE(shows(photo(1.6), QRect(240, 183, 8, 8), flash, 3));
    EXPECT_TRUE(shows(photo(2.2), QRect(240, 183, 8, 8), flash, 3));
    EXPECT_FALSE(shows(photo(2.8), QRect(240, 183, 8, 8), flash, 3));
    // The print: none at 2.6 s, sliding down to rest with its top at 310 from 3.3 s.
    EXPECT_FALSE(shows(photo(2.6), QRect(320, 290, 10, 70), print, 3));
    const QImage rested = photo(3.3), later = photo(4.2);
    // This area lies 40 units below the print's resting top, the next one 10 units above it; both
    // are needed to pin down where the print stopped.
    EXPECT_TRUE(shows(rested, QRect(322, 350, 6, 6), print, 3));
    EXPECT_FALSE(shows(rested, QRect(322, 300, 6, 6), print, 3));
    // The print must still be in place 0.9 s later.
    EXPECT_TRUE(shows(later, QRect(322, 350, 6, 6), print, 3));
    // Partner: two faces and a heart instead of one larger face.
    EXPECT_TRUE(shows(photo(3.3, true), QRect(312, 326, 6, 6), rgb("E4B291"), 10));
    // The same spot without the partner trait must lack the skin colour, which ties the second
    // face to the trait.
    EXPECT_FALSE(shows(rested, QRect(312, 326, 6, 6), rgb("E4B291"), 10));
}

TEST(Frame, BirthdayHatOnEveryKind)
{
    // One person, one animal and one creature, because each kind has its own body painter and all
    // of them must get the hat.
    for (const char *id : {"human-3", "corgi", "dragon"}) {
        const CharacterLook look = CharacterLook(QString::fromLatin1(id)).withTrait(QStringLiteral("birthday"), QStringLiteral("yes"));
        const QImage image = frame(look, at(QStringLiteral("idle"), 0));
        EXPECT_TRUE(shows(image, QRect(196, 56, 8, 8), rgb("EAC25D"), 2)) << id;
        EXPECT_TRUE(shows(image, QRect(190, 300, 4, 6), rgb("D985BC"), 40)) << id; // the jumper
        const QImage plain = frame(CharacterLook(QString::fromLatin1(id)), at(QStringLiteral("idle"), 0));
        // Without the trait the hat's colour must be absent, so the first check cannot be met by
        // the figure's own colours.
        EXPECT_FALSE(shows(plain, QRect(196, 56, 8, 8), rgb("EAC25D"), 2)) << id;
    }
}

TEST(Frame, PartnerHeartAndGlowsWithEveryGestureButRestAndWaking)
{
    const CharacterLook person(QStringLiteral("human-1"));
    const CharacterLook partner = person.withTrait(QStringLiteral("affection"), QStringLiteral("partner"));
    const QImage wave = frame(partner, at(QStringLiteral("wave"), 2.5));
    // The heart at (302, 124 + 8 sin 5), size 13.
    const double top = 124 + 8 * std::sin(5.0);
    EXPECT_TRUE(shows(wave, QRect(306, int(top) + 4, 5, 5), rgb("DD91A9"), 6));
    EXPECT_FALSE(shows(frame(person, at(QStringLiteral("wave"), 2.5)), QRect(306, int(top) + 4, 5, 5), rgb("DD91A9"), 6));
    // The cheek glows warm the cheeks beside the face.
    EXPECT_NE(wave.pixel(142, 214), frame(person, at(QStringLiteral("wave"), 2.5)).pixel(142, 214));
    // For these two gestures the whole frames must be equal, so the trait may not change a single
    // pixel.
    for (const char *gesture : {"idle", "wake"})
        EXPECT_EQ(frame(partner, at(QString::fromLatin1(gesture), 2.5)), frame(person, at(QString::fromLatin1(gesture), 2.5))) << gesture;
    // Any other identifier gets them too, even without decorations of its own.
    EXPECT_NE(frame(partner, at(QStringLiteral("no-such-gesture"), 2.5)), frame(person, at(QStringLiteral("no-such-gesture"), 2.5)));
}

TEST(Frame, StillRestsTheRigWhileProps)
{
    const CharacterLook fox(QStringLiteral("fox"));
    DrawOptions still = at(QStringLiteral("music"), 3);
    still.still = true;
    // The two sets of options differ only in time, so any difference between the frames comes from
    // parts that ignore the still setting.
    DrawOptions stillAtZero = still;
    stillAtZero.time = 0;
    const QImage a = frame(fox, still), b = frame(fox, stillAtZero);
    // The pose is the rest pose at rig time 0 for both: head and belly alike.
    EXPECT_TRUE(sameRegion(a, b, QRect(120, 60, 150, 180)));
    EXPECT_TRUE(sameRegion(a, b, QRect(165, 280, 70, 100)));
    // The notes and the tail see time 3.
    EXPECT_FALSE(sameRegion(a, b, QRect(280, 40, 60, 120)));
    // A tail that froze with the rig would make these regions equal.
    EXPECT_FALSE(sameRegion(a, b, QRect(40, 220, 90, 150)));
    // The rest pose: eyes open, no headphones (a prop needs the gesture's weight).
    EXPECT_EQ(a.pixel(130, 172), frame(fox, at(QStringLiteral("idle"), 0)).pixel(130, 172));
}

TEST(Frame, SadTearShowsDuringGestures)
{
    const CharacterLook sad = CharacterLook(QStringLiteral("bunny")).withTrait(QStringLiteral("mood"), QStringLiteral("sad"));
    // One resting and one active gesture, so the tear is shown not to depend on either.
    for (const char *gesture : {"idle", "confetti"})
        EXPECT_TRUE(shows(frame(sad, at(QString::fromLatin1(gesture), 2.5)), QRect(247, 192, 5, 8), rgb("81B6D5"), 2)) << gesture;
    DrawOptions sleeping = at(QStringLiteral("idle"), 2);
    // Sleeping is tried on its own, since it changes the face that the tear lies on.
    sleeping.sleeping = true;
    EXPECT_TRUE(shows(frame(sad, sleeping), QRect(247, 192, 5, 8), rgb("81B6D5"), 2));
}

TEST(Frame, SleepingLettersAlsoUnderReducedMotion)
{
    DrawOptions o;
    o.sleeping = true;
    o.reduced = true;
    // The time is deliberately not zero: the letters can be found at their time-0 places only if
    // reduced motion holds them still.
    o.time = 7;
    const QImage image = frame(CharacterLook(QStringLiteral("panda")), o);
    // "z" at (286, 120) and (310, 93): their time-0 places.
    EXPECT_TRUE(shows(image, QRect(286, 124, 16, 22), rgb("9D98B9"), 30));
    // The same frame awake must lack the letters, which shows that the probe does not pick up the
    // panda's own colours.
    o.sleeping = false;
    EXPECT_FALSE(shows(frame(CharacterLook(QStringLiteral("panda")), o), QRect(286, 124, 16, 22), rgb("9D98B9"), 30));
}

TEST(Frame, EveryCharacterStaysInItsBoxAndDrawsTheSameTwice)
{
    for (const QString &id : CharacterLook::knownCharacters()) {
        for (const char *gesture : {"idle", "confetti", "tea", "blanket"}) {
            const CharacterLook look(id, PaintStyle::stitched);
            // 800 × 460: the box centred with 200 units free on either side.
            QImage image(800, 460, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                // The inner block destroys the painter before the pixels are read.
                QPainter p(&image);
                DrawOptions o = at(QString::fromLatin1(gesture), 2.5);
                CharacterRenderer::draw(p, QSizeF(800, 460), look, o);
            }
            // The box covers x 200 to 600 here, so columns 150 and 650 lie 50 units outside it on
            // each side. Small overhangs are thus accepted, and something reaching further must
            // cross one of these columns. Every second row is enough to catch it and halves the
            // reads.
            for (int y = 0; y < 460; y += 2) {
                ASSERT_EQ(qAlpha(image.pixel(150, y)), 0) << id.toStdString() << " " << gesture << " y " << y;
                ASSERT_EQ(qAlpha(image.pixel(650, y)), 0) << id.toStdString() << " " << gesture << " y " << y;
            }
        }
        // Two separate renders must be identical, so the speckles may not depend on a random
        // source or on what was drawn before.
        const QImage once = frame(CharacterLook(id, PaintStyle::speckled), at(QStringLiteral("wave"), 2.5));
        EXPECT_EQ(once, frame(CharacterLook(id, PaintStyle::speckled), at(QStringLiteral("wave"), 2.5))) << id.toStdString();
    }
}

TEST(Frame, CachedAnimalsMatchTheLiteralReference)
{
    double worst = 0;
    for (const char *id : {"kitty", "pup", "elephant", "dragon", "bunny"}) {
        for (PaintStyle style : kPaintStyles) {
            const CharacterLook look(QString::fromLatin1(id), style);
            auto render = [&](bool literal) {
                // Both settings are static and reach beyond this painter, so each render sets them
                // itself instead of relying on the state the previous one left.
                Painter::setTextureMode(literal ? TextureMode::literal : TextureMode::tiled);
                PictureCache::setEnabled(!literal);
                QImage image(800, 920, QImage::Format_ARGB32_Premultiplied);
                // At a pixel ratio of 2 the 800 by 920 pixels hold the same 400 by 460 units, so
                // details of half a unit are compared.
                image.setDevicePixelRatio(2);
                image.fill(Qt::white);
                QPainter p(&image);
                CharacterRenderer::draw(p, QSizeF(400, 460), look, at(QStringLiteral("wave"), 2.6));
                return image;
            };
            const QImage literal = render(true), cached = render(false);
            // Back to the tiled mode with the cache on, so that later frames do not run under the
            // reference settings.
            Painter::setTextureMode(TextureMode::tiled);
            PictureCache::setEnabled(true);
            // Resampled pictures soften edges by a fraction of a pixel; nothing may move or go missing.
            double sum = 0;
            int far = 0;
            for (int y = 0; y < literal.height(); ++y)
                for (int x = 0; x < literal.width(); ++x) {
                    const QRgb a = literal.pixel(x, y), b = cached.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                    sum += d;
                    // The comparison adds 0 or 1, so far counts the pixels that differ by more
                    // than 48 in some channel.
                    far += d > 48;
                }
            const double mean = sum / (literal.width() * literal.height());
            worst = std::max(worst, mean);
            // Two limits work together: the mean catches a slight shift over the whole figure, the
            // count below a small part that is missing and would vanish in the mean. That count
            // must stay under 736000 / 500 = 1472 pixels.
            EXPECT_LT(mean, 0.6) << id << " style " << int(style);
            EXPECT_LT(far, literal.width() * literal.height() / 500) << id << " style " << int(style);
        }
    }
    // The worst mean is printed even when the test passes, to show how much room is left below
    // 0.6.
    std::printf("worst mean difference %.3f\n", worst);
}

TEST(Painter, StitchTilesMatchTheWrittenStitchesAcrossZero)
{
    // Shapes in frames of their own reach above y = 0, where the rows of stitches stop alternating.
    const QRectF rects[] = {{-14, -17, 28, 34}, {-84, -62, 90, 126}, {-8, -10, 16, 21}, {-30, -9, 60, 40}, {10, -40, 30, 20}, {-20, 2, 40, 30}};
    // Most of the shapes cross y = 0; one lies wholly above it (-40 to -20) and one wholly below
    // (2 to 32), so both sides are also covered alone.
    for (const QRectF &r : rects) {
        auto render = [&](TextureMode mode) {
            Painter::setTextureMode(mode);
            QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::white);
            QPainter p(&image);
            // The image holds 200 by 200 units, and moving the origin to its middle keeps the
            // negative coordinates visible: the leftmost shape starts at -84 + 100 = 16.
            p.translate(100, 100);
            Canvas canvas(p);
            Painter(canvas, PaintStyle::stitched).material(oval(r.x(), r.y(), r.width(), r.height()), rgb("B9834B"));
            return image;
        };
        const QImage literal = render(TextureMode::literal), tiled = render(TextureMode::tiled);
        // Restored before the checks, so a failing expectation leaves the usual mode in place.
        Painter::setTextureMode(TextureMode::tiled);
        int far = 0;
        double sum = 0;
        for (int y = 0; y < literal.height(); ++y)
            for (int x = 0; x < literal.width(); ++x) {
                const int d = distance(literal.pixel(x, y), QColor::fromRgb(tiled.pixel(x, y)));
                sum += d;
                far += d > 40;
            }
        EXPECT_LT(sum / (literal.width() * literal.height()), 0.3) << r.x() << "," << r.y();
        // Fewer than 20 of the 160000 pixels may be far off, so even one stitch in the wrong row
        // is likely to show.
        EXPECT_LT(far, 20) << r.x() << "," << r.y();
    }
}
