#include "zq_scenes/scenes/lanterns.h"
#include "zq_raster/raster.h"
#include "zq_scenes/cinema.h"
#include "zq_scenes/cinema_c/fading_tint.h"
#include "zq_scenes/kit/dressed_picture.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTransform>

#include <algorithm>
#include <cmath>

using namespace zq;
using namespace zq::kit;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

void expectNear(QRgb got, QColor want, int tolerance, const char *what)
{
    EXPECT_NEAR(qRed(got), want.red(), tolerance) << what;
    EXPECT_NEAR(qGreen(got), want.green(), tolerance) << what;
    EXPECT_NEAR(qBlue(got), want.blue(), tolerance) << what;
}

// The vignette's darkening at a pixel of a w × h frame.
QColor underVignette(QColor colour, double x, double y, double w, double h)
{
    const double d = std::hypot(x - w / 2, y - 0.46 * h) / (0.72 * std::max(w, h));
    const double a = d <= 0.55 ? 0 : 0.5 * std::min(1.0, (d - 0.55) / 0.45);
    return mix(colour, rgb(0x060516), a);
}

} // namespace

TEST(Lanterns, TheSenderStandsOnTheHilltopHoldingTheUnlitLantern)
{
    const LanternsFrame f = LanternsFrame::at(QSizeF(1440, 900), 1.7, false);
    EXPECT_NEAR(f.feetX, 430, 1e-9);
    EXPECT_NEAR(f.feetY, 676, 1e-9);
    EXPECT_NEAR(f.lanternX, 508, 1e-9);
    EXPECT_NEAR(f.lanternY, 548, 1e-9);
    EXPECT_NEAR(f.lanternSize, 21, 1e-9);
    EXPECT_EQ(f.lit, 0);
    EXPECT_NEAR(LanternsFrame::at(QSizeF(1440, 900), 2.0, false).lit, 0.5, 1e-9);
    EXPECT_EQ(LanternsFrame::at(QSizeF(1440, 900), 2.25, false).lit, 1);
    const LanternsFrame start = LanternsFrame::at(QSizeF(1440, 900), 0, false);
    EXPECT_NEAR(start.feetX, -170, 1e-9);
    EXPECT_NEAR(start.feetY, lanternsGroundAt(-170), 1e-9);
    EXPECT_NEAR(lanternsGroundAt(430), 676, 1e-9);
    const LanternsFrame wide = LanternsFrame::at(QSizeF(2880, 900), 1, false);
    EXPECT_NEAR(wide.bleedX, 760, 1e-9);
    EXPECT_NEAR(wide.bleedY, 40, 1e-9);
}

TEST(Lanterns, ReducedMotionShowsTheSettledNight)
{
    for (double t : {0.0, 2.0, 6.6}) {
        const LanternsFrame f = LanternsFrame::at(QSizeF(1440, 900), t, true);
        EXPECT_EQ(f.time, 5.4);
        EXPECT_EQ(f.motion, 0);
        EXPECT_EQ(f.dusk, 1);
        EXPECT_NEAR(f.lanternX, 720, 1e-9);
        EXPECT_NEAR(f.lanternY, 372, 1e-9);
        EXPECT_NEAR(f.lanternSize, 236, 1e-9);
        EXPECT_NEAR(f.flicker, 0.9, 1e-9);
        EXPECT_NEAR(f.pan, 190, 1e-9);
        EXPECT_NEAR(f.zoom, 1 + 0.035 * inOut(5.4 / 6.6), 1e-12);
    }
}

TEST(Lanterns, MessageSizeFollowsItsLength)
{
    EXPECT_NEAR(lanternsMessageSize(28, 100), 19, 1e-9);
    EXPECT_NEAR(lanternsMessageSize(29, 100), 14.5, 1e-9);
    EXPECT_NEAR(lanternsMessageSize(110, 100), 11.2, 1e-9);
    EXPECT_NEAR(lanternsMessageSize(111, 100), 9.2, 1e-9);
}

TEST(Lanterns, TheSkyTurnsFromSunsetToNight)
{
    const QSize size(1440, 900);
    expectNear(renderScene("lanterns", size, 0).pixel(720, 0), rgb(0x2A2456), 3, "t = 0");
    for (double t : {3.2, 3.3})
        expectNear(renderScene("lanterns", size, t).pixel(720, 0), rgb(0x0E0F2C), 3, "night");
    // Once the big lantern has risen, its warm glow (radius 1.6 × 2.6 S) reaches the top of the
    // night sky: the only light added there is that glow.
    for (double t : {5.4, 6.6}) {
        const LanternsFrame f = LanternsFrame::at(QSizeF(size), t, false);
        const double g = 0.045 * std::sin(1.1 * t) * (1 - 0.6 * f.rise);
        const QPointF centre(f.lanternX - std::sin(g) * 0.3 * f.lanternSize, f.lanternY + std::cos(g) * 0.3 * f.lanternSize);
        const QPointF top(720, 450 - 450 / f.zoom); // the top-centre pixel in stage units
        const double d = std::hypot(top.x() - centre.x(), top.y() - centre.y()) / (1.6 * 2.6 * f.lanternSize);
        const double a = 0.3 * f.flicker * (d < 0.4 ? 1 - 0.55 * d / 0.4 : 0.45 * std::max(0.0, 1 - (d - 0.4) / 0.6));
        const QColor night = rgb(0x0E0F2C), warm = rgb(0xFFAA54);
        const QColor want(std::min(255, int(night.red() + a * warm.red())), std::min(255, int(night.green() + a * warm.green())),
                          std::min(255, int(night.blue() + a * warm.blue())));
        expectNear(renderScene("lanterns", size, t).pixel(720, 0), want, 4, "night under the lantern's glow");
    }
}

// A frame wider than the stage still has sky above and meadow below at both edges (until the pan
// sinks the meadow and the near lanterns rise along the edges).
TEST(Lanterns, AWideFrameReachesBothEdges)
{
    const QSize size(2880, 900);
    for (double t : {0.0, 1.5, 2.9}) {
        SCOPED_TRACE(t);
        const QImage image = renderScene("lanterns", size, t);
        const double dusk = span(t, 0, 3.2);
        const QColor sky = mix(rgb(0x2A2456), rgb(0x0E0F2C), dusk);
        const QColor meadow = mix(rgb(0x2E2552), rgb(0x14122E), dusk);
        for (int x : {0, 2879}) {
            expectNear(image.pixel(x, 0), underVignette(sky, x, 0, 2880, 900), 4, "sky");
            expectNear(image.pixel(x, 897), underVignette(meadow, x, 897, 2880, 900), 4, "meadow");
        }
    }
}

TEST(Lanterns, PartnerSparksCarryHearts)
{
    // The heart on the still unlit lantern in the sender's hand, at (508, 548) with size 21.
    const LanternsFrame f = LanternsFrame::at(QSizeF(1440, 900), 1.7, false);
    const QPointF heart(f.lanternX, f.lanternY - 0.34 * f.lanternSize + 0.3 * f.lanternSize);
    const QPointF onScreen(720 + f.zoom * (heart.x() - 720), 450 + f.zoom * (heart.y() - 450));
    SceneInputs partner;
    partner.partner = true;
    const QRgb withHeart = renderScene("lanterns", QSize(1440, 900), 1.7, partner).pixel(onScreen.toPoint());
    const QRgb without = renderScene("lanterns", QSize(1440, 900), 1.7).pixel(onScreen.toPoint());
    EXPECT_GT(qRed(withHeart) - qGreen(withHeart), 80);
    EXPECT_LT(qRed(without) - qGreen(without), 50);
    EXPECT_NE(renderScene("lanterns", QSize(720, 450), 3.5, partner), renderScene("lanterns", QSize(720, 450), 3.5));
}

TEST(Lanterns, WithoutAvatarOnlyTheSenderIsMissing)
{
    SceneInputs none;
    none.avatar = QImage();
    const QRect changed = zq::testing::pictureDifference(renderScene("lanterns", QSize(1440, 900), 1.7),
                                                         renderScene("lanterns", QSize(1440, 900), 1.7, none))
                              .box;
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_TRUE(QRect(QPoint(430 - 160, 676 - 265), QPoint(430 + 160, 676 + 40)).contains(changed)) << changed.x() << ","
                                                                                                   << changed.y() << " "
                                                                                                   << changed.width() << "x"
                                                                                                   << changed.height();
}

TEST(Lanterns, TheTextIsWrittenOnFrom415)
{
    SceneInputs blank;
    blank.title.clear();
    blank.detail.clear();
    EXPECT_EQ(renderScene("lanterns", QSize(720, 450), 4.1), renderScene("lanterns", QSize(720, 450), 4.1, blank));
    EXPECT_NE(renderScene("lanterns", QSize(720, 450), 4.3), renderScene("lanterns", QSize(720, 450), 4.3, blank));
}

// Kept pictures (glows, vignettes, unchanging lanterns) depend only on what they show: a frame is
// the same whether they were cached or made anew, and the cache stays within its budget.
TEST(Lanterns, KeptPicturesNeverChangeAFrame)
{
    const QSize size(900, 560);
    SceneSprites::clear();
    const QImage cold = renderScene("lanterns", size, 5.4);
    for (double t : {0.5, 2.7, 3.3, 4.1, 6.0})
        renderScene("lanterns", size, t);
    EXPECT_EQ(renderScene("lanterns", size, 5.4), cold);
    EXPECT_GT(SceneSprites::bytes(), 0);
    EXPECT_LE(SceneSprites::bytes(), SceneSprites::kMaxBytes);
    SceneSprites::clear();
    EXPECT_EQ(SceneSprites::bytes(), 0);
    EXPECT_EQ(renderScene("lanterns", size, 5.4), cold);
}

// The dusk deepens the sender's tint in every frame and the flame flickers in size and strength:
// neither makes new kept pictures frame after frame, which would fill the store within seconds.
TEST(Lanterns, TheDuskAndTheFlameKeepAFewPictures)
{
    const QSize size(720, 450);
    SceneSprites::clear();
    renderScene("lanterns", size, 0.5);
    const qint64 early = SceneSprites::bytes();
    for (int i = 16; i <= 150; ++i)
        renderScene("lanterns", size, i / 30.0);
    // The lanterns that rise and fade in keep theirs; the sender and the flame keep none anew.
    EXPECT_LE(SceneSprites::bytes() - early, 24LL * 1024 * 1024);
    SceneSprites::clear();
}

// The flame's glow is narrow for its brightness, and worked out at every pixel: the kit's literal
// glow within a level or two, wherever it lies.
TEST(Lanterns, TheFlamesGlowIsTheLiteralGlow)
{
    struct Case {
        const char *name;
        double scale;
        double turn; // degrees
        QPointF centre;
        double r;
        double opacity;
    };
    const Case cases[] = {
        {"small and bright", 1, 0, {120, 90}, 9, 1},
        {"large", 1, 0, {160, 100}, 60, 1},
        {"zoomed and turned", 2.07, 3.5, {60, 40}, 30, 1},
        {"cut by the edge", 1, 0, {10, 150}, 50, 1},
        {"at an opacity", 1, 0, {150, 90}, 40, 0.6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage literal(320, 200, QImage::Format_ARGB32_Premultiplied);
        literal.fill(QColor(0x20, 0x18, 0x40));
        QImage exact = literal;
        auto draw = [&](QImage &image, bool literally) {
            QPainter p(&image);
            p.scale(c.scale, c.scale);
            p.rotate(c.turn);
            p.setOpacity(c.opacity);
            const QColor colour(0xFF, 0xD6, 0x8C, 204);
            if (literally) {
                setLiteralDrawing(true);
                Canvas canvas(p);
                glow(canvas, colour, c.centre.x(), c.centre.y(), c.r);
                setLiteralDrawing(false);
            } else {
                ASSERT_TRUE(addGlowExactly(p, colour, c.centre.x(), c.centre.y(), c.r));
            }
        };
        draw(literal, true);
        draw(exact, false);
        const zq::testing::Closeness close = zq::testing::closeness(exact, literal);
        EXPECT_LE(close.mean, 0.25) << close.text().toStdString();
        EXPECT_EQ(close.farShare, 0) << close.text().toStdString();
    }
    // Too small for it: left to the kit's exact small pictures.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    EXPECT_FALSE(addGlowExactly(p, QColor(0xFF, 0xD6, 0x8C, 204), 30, 30, 4));
}

// The sender's picture mixed from the kit's pictures at no tint and at full tint is the kit's own
// picture at every tint and light along the dusk, within a level or two.
TEST(Lanterns, TheSendersDuskIsTheKitsPicture)
{
    const QImage avatar = zq::testing::contractAvatar();
    for (const double strength : {0.16, 0.23, 0.3, 0.38})
        for (const double light : {0.0, 0.17, 0.5, 1.0}) {
            SCOPED_TRACE(QStringLiteral("tint %1, light %2").arg(strength).arg(light).toStdString());
            const ActorStyle style{.light = rgb(0xFFB060), .lightAmt = light, .shadow = 0, .tint = rgb(0x221A54, strength)};
            const QImage mixed = fadingTintPicture(avatar, style, 268), kits = dressedPicture(avatar, style, 268);
            ASSERT_EQ(mixed.size(), kits.size());
            EXPECT_LE(zq::testing::largestDifference(mixed, kits), 2);
        }
    SceneSprites::clear();
}

// Kept pictures and reduced-resolution paths are shortcuts, not a look of their own: every frame
// stays within a level on average of the literal drawing, with hardly a pixel far off.
TEST(Lanterns, KeptPicturesLookAsTheLiteralDrawing)
{
    SceneInputs plain, reduced, partner, noAvatar;
    reduced.reduceMotion = true;
    partner.partner = true;
    noAvatar.avatar = QImage();
    const std::pair<const char *, SceneInputs> kinds[] = {{"plain", plain}, {"reduced motion", reduced}, {"partner", partner},
                                                          {"no avatar", noAvatar}};
    const QString folder = zq::testing::outputDir("scenes");
    for (const QSize size : {QSize(1440, 900), QSize(2880, 1800), QSize(2880, 900)})
        for (const auto &[kind, inputs] : kinds) {
            // Pictures kept along the show, as the player keeps them.
            SceneSprites::clear();
            for (double t : {0.0, 1.2, 2.0, 2.6, 3.4, 4.15, 5.0, 6.6}) {
                setLiteralDrawing(true);
                const QImage literal = renderScene("lanterns", size, t, inputs);
                setLiteralDrawing(false);
                QStringList warnings;
                const QImage kept = renderScene("lanterns", size, t, inputs, &warnings);
                EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("; ")).toStdString();
                const zq::testing::Closeness c = zq::testing::closeness(kept, literal);
                EXPECT_TRUE(c.close()) << size.width() << "x" << size.height() << " " << kind << " at t = " << t << ": "
                                       << c.text().toStdString();
                if (!c.close())
                    zq::testing::saveApart(folder + QStringLiteral("/lanterns-%1x%2-%3-%4")
                                                        .arg(size.width())
                                                        .arg(size.height())
                                                        .arg(QString::fromLatin1(kind).replace(u' ', u'-'))
                                                        .arg(t),
                                           literal, kept);
            }
        }
    SceneSprites::clear();
}

namespace {

// One frame of the show on a picture of `pixelRatio` with the shot `offset` inside it (in the
// painter's units), under the shortcuts or literally.
QImage placedFrame(QSize size, double t, double pixelRatio, QPointF offset, bool literally)
{
    setLiteralDrawing(literally);
    const QImage image = zq::testing::renderPlaced(QStringLiteral("lanterns"), size, t, {}, pixelRatio, offset,
                                                   (QSizeF(size) * pixelRatio + QSizeF(80, 60)).toSize(), QColor(0x30, 0x30, 0x30));
    setLiteralDrawing(false);
    return image;
}

} // namespace

// The soft near lanterns, laid band by band in device pixels, land where the literal drawing puts
// them on a doubled picture and with the shot at an offset between pixels as well.
TEST(Lanterns, TheSoftLanternsLandAsDrawnOnAnyPicture)
{
    struct Case {
        const char *name;
        QSize size;
        double pixelRatio;
        QPointF offset;
    };
    const Case cases[] = {
        {"doubled", {720, 450}, 2, {0, 0}},
        {"at an offset", {720, 450}, 1, {37.5, 21.25}},
        {"doubled, at an offset", {600, 450}, 2, {12.25, 9.5}},
        // Blurred over enough device pixels for the papers to be kept at half the device's scale.
        {"large and doubled, at a whole offset", {1440, 900}, 2, {20, 10}},
    };
    for (const Case &c : cases)
        for (const double t : {3.6, 5.6}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(t);
            SceneSprites::clear();
            const QImage literal = placedFrame(c.size, t, c.pixelRatio, c.offset, true);
            const QImage kept = placedFrame(c.size, t, c.pixelRatio, c.offset, false);
            const zq::testing::Closeness close = zq::testing::closeness(kept, literal);
            EXPECT_TRUE(close.close()) << close.text().toStdString();
        }
    SceneSprites::clear();
}

// The sky and the ridges are left out where the lake covers them, and the lake where the meadow
// does: nowhere does what lies under the shot show through,
// whatever the frame's shape, placement, pan or zoom. Drawn over black and over white, the shot's
// pixels are the same.
TEST(Lanterns, NothingShowsThroughTheSkyOrTheLake)
{
    struct Case {
        const char *name;
        QSize size;
        double pixelRatio;
        QPointF offset;
    };
    const Case cases[] = {
        {"plain", {1440, 900}, 1, {0, 0}},
        {"doubled, at an offset", {720, 450}, 2, {12.25, 9.5}},
        {"wide", {1440, 450}, 1, {0, 0}},
        {"tall, at an offset", {400, 600}, 1, {3.5, 7.75}},
        // The ridges under the lake and the lake under the meadow are cut at device rows.
        {"large, doubled", {1440, 900}, 2, {0, 0}},
        {"odd, at an offset", {1001, 613}, 1, {0.5, 0.25}},
    };
    for (const Case &c : cases)
        for (const double t : {0.0, 2.6, 3.9, 4.4, 5.6, 6.6}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(t);
            const QSize image = (QSizeF(c.size) * c.pixelRatio + QSizeF(40, 30)).toSize();
            auto over = [&](QColor surround) {
                return zq::testing::renderPlaced(QStringLiteral("lanterns"), c.size, t, {}, c.pixelRatio, c.offset, image, surround);
            };
            // The shot's whole device pixels, clear of its edges, which the backdrop covers in part.
            const QRect shot = QRectF(c.offset * c.pixelRatio, QSizeF(c.size) * c.pixelRatio).toAlignedRect().adjusted(1, 1, -1, -1);
            EXPECT_EQ(over(Qt::black).copy(shot), over(Qt::white).copy(shot));
        }
    SceneSprites::clear();
}

namespace {

// Notes that once crowded the title, broke inside words or lost their end.
const QStringList &trialNotes()
{
    static const QStringList notes = [] {
        QStringList list = {QStringLiteral("Happy Friday! Dinner at 8?"),
                            QStringLiteral("Miss you loads. Can't wait to see you this weekend, love you!!"),
                            QStringLiteral("Congratulations on the new job, superstar!"),
                            QString(),
                            QStringLiteral("Pizza night 🍕🎉 see you soon 😘")};
        QString longNote;
        while (longNote.size() < 300)
            longNote += QStringLiteral("We made it to the top of the hill and the whole valley lit up below us. ");
        list[3] = longNote.left(300);
        return list;
    }();
    return notes;
}

// The stretch of `text` between two line-break chances that is widest when set in `style`.
double widestWord(const QString &text, const TextStyle &style)
{
    double widest = 0;
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, TextBlock::layout(word, style).longestLine());
    return widest;
}

} // namespace

TEST(LanternsWriting, TheMessageNeverReachesTheTitleAndBreaksOnlyBetweenWords)
{
    const double size = 236;
    for (const QString &note : trialNotes()) {
        SCOPED_TRACE(note.toStdString());
        const LanternsWriting w = lanternsWriting(QStringLiteral("Sky lanterns"), note, QString(), size);
        const QRectF title(w.titleAt, w.title.size());
        const QRectF message(w.messageAt, w.message.size());
        EXPECT_LE(title.bottom(), message.top());
        EXPECT_GE(w.messageSize, 0.065 * size - 1e-9);
        TextStyle body;
        body.size = w.messageSize;
        body.weight = 700;
        EXPECT_LE(widestWord(note, body), 1.18 * size + 1e-6);
        if (note.size() < 100) {
            EXPECT_FALSE(w.message.cut()) << "its end is lost";
        }
        EXPECT_LE(w.message.lineCount(), 6);
    }
}

// Where the message already fits, it keeps its size and its place centred on the upper body.
TEST(LanternsWriting, AFittingMessageKeepsItsSizeAndPlace)
{
    const double size = 236;
    for (const QString &note : {QStringLiteral("Hi"), QStringLiteral("A little message to you"),
                               QStringLiteral("Thinking of you tonight, see you soon")}) {
        SCOPED_TRACE(note.toStdString());
        const LanternsWriting w = lanternsWriting(QStringLiteral("Sky lanterns"), note, QString(), size);
        EXPECT_DOUBLE_EQ(w.messageSize, lanternsMessageSize(runeCount(note), size));
        EXPECT_NEAR(w.messageAt.y(), -0.32 * size - w.message.size().height() / 2, 1e-9);
        EXPECT_DOUBLE_EQ(w.messageAt.x(), -0.59 * size);
    }
}

// A single word wider than the line may still break: there is nothing else to do with it.
TEST(LanternsWriting, AnEndlessWordStopsShrinkingAtTheFloor)
{
    const LanternsWriting w = lanternsWriting(QStringLiteral("Sky lanterns"), QString(200, u'W'), QString(), 236);
    EXPECT_NEAR(w.messageSize, 0.065 * 236, 1e-9);
    EXPECT_TRUE(w.message.cut());
    EXPECT_GE(w.messageAt.y(), w.titleAt.y() + w.title.size().height());
}

// On the drawn frame: no pixel of the message lies in the title's box, at any window shape.
TEST(LanternsWriting, NoPixelOfTheMessageInTheTitlesBox)
{
    for (const QSize frame : {QSize(1440, 900), QSize(600, 900), QSize(400, 250)}) {
        for (const bool reduce : {true, false}) {
            const double t = 5.4;
            const LanternsFrame f = LanternsFrame::at(QSizeF(frame), t, reduce);
            const double g = 0.045 * std::sin(1.1 * f.time) * f.motion * (1 - 0.6 * f.rise);
            QTransform toScreen;
            toScreen.translate(f.offsetX, f.offsetY);
            toScreen.scale(f.scale, f.scale);
            toScreen.translate(720, 450);
            toScreen.scale(f.zoom, f.zoom);
            toScreen.translate(-720, -450);
            toScreen.translate(0, (1 - f.rise) * f.pan);
            toScreen.translate(f.lanternX, f.lanternY);
            toScreen.rotateRadians(g);
            for (const QString &note : trialNotes()) {
                SCOPED_TRACE(QStringLiteral("%1x%2 %3 %4").arg(frame.width()).arg(frame.height()).arg(reduce).arg(note).toStdString());
                SceneInputs with, without;
                with.detail = note;
                without.detail.clear();
                with.reduceMotion = without.reduceMotion = reduce;
                const QImage a = renderScene("lanterns", frame, t, with), b = renderScene("lanterns", frame, t, without);
                const LanternsWriting w = lanternsWriting(with.title, note, QString(), f.lanternSize);
                const QPolygonF title = toScreen.map(QPolygonF(QRectF(w.titleAt, w.title.size())));
                const QRect box = title.boundingRect().toAlignedRect().intersected(a.rect());
                int inside = 0, drawn = 0;
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x) {
                        if (a.pixel(x, y) == b.pixel(x, y))
                            continue;
                        ++drawn;
                        if (box.contains(x, y) && title.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill))
                            ++inside;
                    }
                EXPECT_GT(drawn, 0);
                EXPECT_EQ(inside, 0);
            }
        }
    }
}

// The trial notes on the risen lantern, one row a note, for looking at.
TEST(LanternsWriting, ContactSheets)
{
    const QString folder = zq::testing::outputDir("scenes");
    for (const QSize frame : {QSize(1440, 900), QSize(600, 900), QSize(400, 250)}) {
        QList<QImage> rows;
        for (const QString &note : trialNotes())
            rows.append(contactSheet(sheetSpark("lanterns"), {4.6, 6.6}, {.frame = frame, .columns = 2, .note = note}));
        QImage sheet(rows.first().width(), rows.first().height() * int(rows.size()), QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        for (int i = 0; i < rows.size(); ++i)
            p.drawImage(0, i * rows.first().height(), rows[i]);
        p.end();
        ASSERT_TRUE(sheet.save(folder + QStringLiteral("/lanterns-notes-%1x%2.png").arg(frame.width()).arg(frame.height())));
    }
}
