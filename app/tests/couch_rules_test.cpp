// The Couch's worked-out rules, from tables: clocks, the start field, file titles, the stage, the
// seats and reactions, and the floating cams.
#include "app/watch/cam_tiles.h"
#include "app/watch/couch_text.h"
#include "app/watch/rising_emoji_motion.h"
#include "app/watch/seat_motion.h"
#include "app/watch/watch_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace zq;

// A clock cuts down to whole seconds, so 5,999 ms still reads 0:05, and a negative position reads
// 0:00. The hours part appears from 3,600,000 ms on, and only then are the minutes padded:
// 3,723,000 ms is 3,723 s, giving 1:02:03.
TEST(CouchText, ClockTexts)
{
    const struct {
        qint64 milliseconds;
        const char *text;
    } cases[] = {
        {0, "0:00"},
        {5'000, "0:05"},
        {5'999, "0:05"},
        {59 * 60'000 + 59'000, "59:59"},
        {3'600'000, "1:00:00"},
        {3'723'000, "1:02:03"},
        {10 * 3'600'000 + 5'000, "10:00:05"},
        {-4'000, "0:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CouchText::clock(c.milliseconds), QString::fromUtf8(c.text)) << c.milliseconds;
}

// Each part is added to sixty times what came before, with no limit of 59 and with signs allowed:
// 1:02:03 is (1 × 60 + 2) × 60 + 3 = 3723, 1:75 is 135, and +1:-30 is 60 - 30 = 30. Blanks around
// the field are ignored. An empty part, a fourth part, a decimal point, an exponent, a lone sign
// or digits other than 0 to 9 make the whole field invalid.
TEST(CouchText, StartFieldsFoldTheirPartsByMinutes)
{
    const struct {
        const char *field;
        std::optional<qint64> seconds;
    } cases[] = {
        {"0:00", 0},
        {"1:30", 90},
        {"1:02:03", 3723},
        {"90", 90},
        {"1:75", 135},
        {"  2:00 ", 120},
        {"+1:-30", 30},
        {"-5", -5},
        {"0:0:0", 0},
        {"", std::nullopt},
        {"1::2", std::nullopt},
        {"a:10", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1.5", std::nullopt},
        {"1:3e1", std::nullopt},
        {"+", std::nullopt},
        {"٣:٠٠", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<qint64> position = CouchText::startPosition(QString::fromUtf8(c.field));
        // Has to be an ASSERT: the position is dereferenced below, which is undefined when the
        // field gave none. The table holds seconds while the answer is in milliseconds, hence the
        // factor of 1000.
        ASSERT_EQ(position.has_value(), c.seconds.has_value()) << c.field;
        if (c.seconds) {
            EXPECT_EQ(*position, *c.seconds * 1000) << c.field;
        }
    }
}

TEST(CouchText, AStartTooLargeToHoldIsInvalidRatherThanWrapped)
{
    // The division drops the remainder, so this is the largest count of whole seconds whose
    // milliseconds still fit in 64 bits; one second more must be refused.
    const qint64 largest = std::numeric_limits<qint64>::max() / 1000;
    EXPECT_EQ(CouchText::startPosition(QString::number(largest)), largest * 1000);
    // Overflow can strike at different steps: turning seconds into milliseconds, reading the
    // number itself, or folding the parts. In the hours case 5124095576030432 × 3600 is 3584 more
    // than 2 to the 64th, so unchecked arithmetic would end at a believable 3584 s.
    const QString cases[] = {
        QString::number(largest + 1),
        QStringLiteral("99999999999999999999"),
        QString::number(largest / 60 + 1) + QStringLiteral(":0"),
        // Folding past the top of a 64-bit number wraps to a small start unless it is caught.
        QStringLiteral("5124095576030432:0:0"),
        QStringLiteral("-") + QString::number(largest + 1),
    };
    for (const QString &field : cases)
        EXPECT_FALSE(CouchText::startPosition(field).has_value()) << field.toStdString();
}

// A title comes from the last part of the path alone, so the dot in odd.dir does no harm. A known
// video ending is dropped, dots and underscores turn into blanks, and the ends are trimmed, while
// blanks inside stay as they are. MPEG4 is not taken for an ending and stays in the title. When
// nothing is left, the title is "A film".
TEST(CouchText, FileTitles)
{
    const struct {
        const char *path;
        const char *title;
    } cases[] = {
        {"/home/me/My.Holiday_Video.mp4", "My Holiday Video"},
        {"/films/.mp4", "A film"},
        {"/films/__..__.mkv", "A film"},
        {"Plain", "Plain"},
        {"/films/Old.Film.MPEG4", "Old Film MPEG4"},
        {"/films/Trailer.webm", "Trailer"},
        {"/films/Season.1.Episode.2.m4v", "Season 1 Episode 2"},
        {"/films/the_end_.avi", "the end"},
        {"/films/Été à Paris.mov", "Été à Paris"},
        {"/films/ Space  Film .ts", "Space  Film"},
        {"/odd.dir/film", "film"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CouchText::fileTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
}

// The tighter side sets the size and the other is centred. A box of 1600 by 450 allows 450 × 16 /
// 9 = 800 across, starting at (1600 - 800) / 2 = 400. One of 320 by 400 at y 20 gives a height of
// 180, starting at 20 + 220 / 2 = 130. A width of zero or less gives an empty stage at the box's
// centre, never a negative size.
TEST(WatchGeometry, TheStageIsTheLargestCentredSixteenByNine)
{
    const struct {
        QRectF box;
        QRectF stage;
    } cases[] = {
        {{0, 0, 1600, 900}, {0, 0, 1600, 900}},
        {{0, 0, 1600, 450}, {400, 0, 800, 450}},
        {{10, 20, 320, 400}, {10, 130, 320, 180}},
        {{0, 0, 0, 300}, {0, 150, 0, 0}},
        {{0, 0, -50, 300}, {-25, 150, 0, 0}},
    };
    for (const auto &c : cases) {
        const QRectF stage = WatchGeometry::stage(c.box);
        EXPECT_NEAR(stage.x(), c.stage.x(), 1e-9);
        EXPECT_NEAR(stage.y(), c.stage.y(), 1e-9);
        EXPECT_NEAR(stage.width(), c.stage.width(), 1e-9);
        EXPECT_NEAR(stage.height(), c.stage.height(), 1e-9);
    }
}

// Seats stop growing at 150 and the row is centred: two seats take 300 of 1024, so the first
// begins at 362 and is centred at 437. Four seats in 324 get 75 each, leaving 12 on either side,
// and the last is centred at 12 + 225 + 37.5 = 274.5. No seats counts as one, which avoids a
// division by zero, and a row too narrow gives width 0 rather than a negative one.
TEST(WatchGeometry, SeatsShareTheRowAndReactionsRiseFromTheirCentres)
{
    const struct {
        double width;
        int seats;
        int index;
        double seat;
        double centre;
    } cases[] = {
        {1024, 2, 0, 150, 437},
        {1024, 2, 1, 150, 587},
        {324, 4, 3, 75, 274.5},
        {300, 0, 0, 150, 150},
        {10, 3, 1, 0, 5},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(WatchGeometry::seatWidth(c.width, c.seats), c.seat) << c.width << " " << c.seats;
        EXPECT_DOUBLE_EQ(WatchGeometry::seatCentre(c.width, c.seats, c.index), c.centre) << c.width << " " << c.seats;
    }
    EXPECT_DOUBLE_EQ(WatchGeometry::riseHeight(900), 300);
    // A third of 400 would be only about 133; low windows get a higher rise than that share.
    EXPECT_DOUBLE_EQ(WatchGeometry::riseHeight(400), 220);
}

TEST(SeatMotion, ReactionsPlayTheirGestures)
{
    // The match is on the exact text. The first heart carries a variation selector and the later
    // one does not, so the bare heart falls through to cheer, as an empty reaction does.
    const struct {
        const char *emoji;
        const char *gesture;
    } cases[] = {
        {"❤️", "loveyou"}, {"😂", "laugh"}, {"😮", "shy"},   {"😭", "sob"},
        {"🍿", "cookie"},   {"👏", "applause"}, {"🎉", "cheer"}, {"❤", "cheer"}, {"", "cheer"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SeatMotion::gestureFor(QString::fromUtf8(c.emoji)), QString::fromUtf8(c.gesture)) << c.emoji;
}

TEST(SeatMotion, SeatsSwayOutOfStepAndReducedMotionStillsThem)
{
    EXPECT_DOUBLE_EQ(SeatMotion::swayPeriod(0), 2.2);
    EXPECT_DOUBLE_EQ(SeatMotion::swayPeriod(3), 2.2 + 0.69);
    // A quarter of the period is the top of the swing, so these two lines read the full depth: 2.5
    // with the second argument true, 1.2 with it false.
    EXPECT_NEAR(SeatMotion::sway(0.25, true, false).down, 2.5, 1e-9);
    EXPECT_NEAR(SeatMotion::sway(0.25, false, false).down, 1.2, 1e-9);
    // Several phases are tried because a swinging value can pass through zero by itself; at 0.25,
    // for one, both the seat and the first dot would be at their furthest without the reduced
    // flag.
    for (double phase : {0.1, 0.25, 0.6}) {
        EXPECT_EQ(SeatMotion::sway(phase, true, true).down, 0);
        EXPECT_EQ(SeatMotion::sway(phase, true, true).turn, 0);
        EXPECT_EQ(SeatMotion::dotRise(phase, 0, true), 0);
    }
    // The dots hop one after another and never sink below the cushion.
    EXPECT_NEAR(SeatMotion::dotRise(0.25, 0, false), 6, 1e-9);
    EXPECT_LT(SeatMotion::dotRise(0.25, 1, false), 6);
    // The second dot runs 0.18 of a period behind the first, so it reaches the same top of 6 at
    // 0.43.
    EXPECT_NEAR(SeatMotion::dotRise(0.25 + 0.18, 1, false), 6, 1e-9);
    EXPECT_EQ(SeatMotion::dotRise(0.75, 0, false), 0);
}

// The bottom runs from 110 to 110 + 300 along the easing curve, the scale grows from 0.4 to 1.2 by
// 0.15, and the opacity falls over the last 0.3: at 0.85 it is 0.15 / 0.3 = 0.5. Progress past 1
// holds the last frame.
TEST(RisingEmojiMotion, AnEmojiPopsRisesAndFades)
{
    const struct {
        double progress;
        double bottom;
        double scale;
        double opacity;
    } cases[] = {
        {0.0, 110, 0.4, 1.0},
        {0.15, 110 + RisingEmojiMotion::easeOut(0.15) * 300, 1.2, 1.0},
        {0.7, 110 + RisingEmojiMotion::easeOut(0.7) * 300, 1.2, 1.0},
        {0.85, 110 + RisingEmojiMotion::easeOut(0.85) * 300, 1.2, 0.5},
        {1.0, 410, 1.2, 0.0},
        {1.5, 410, 1.2, 0.0},
    };
    for (const auto &c : cases) {
        const RisingEmojiMotion::Frame frame = RisingEmojiMotion::at(c.progress, 200, 300, 10, false);
        EXPECT_NEAR(frame.bottom, c.bottom, 1e-9) << c.progress;
        EXPECT_NEAR(frame.scale, c.scale, 1e-9) << c.progress;
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-9) << c.progress;
    }
    // The pop overshoots the resting size before it settles.
    double largest = 0;
    // The pop is sampled in small steps because the table above checks only its two ends, where
    // the overshoot cannot be seen.
    for (double v = 0; v < 0.15; v += 0.005)
        largest = std::max(largest, RisingEmojiMotion::at(v, 0, 300, 0, false).scale);
    EXPECT_GT(largest, 1.25);
    // Halfway the emoji has risen more than half its way.
    EXPECT_GT(RisingEmojiMotion::easeOut(0.5), 0.5);
}

TEST(RisingEmojiMotion, EachReactionDriftsItsOwnWayAndReducedMotionRisesStraightUp)
{
    // The same serial drifts the same way on every build; neighbours differ.
    EXPECT_EQ(RisingEmojiMotion::drift(7), RisingEmojiMotion::drift(7));
    QList<double> drifts;
    for (qint64 serial = 1; serial <= 50; ++serial) {
        const double drift = RisingEmojiMotion::drift(serial);
        EXPECT_GE(drift, -25);
        EXPECT_LT(drift, 25);
        drifts.append(drift);
    }
    EXPECT_NE(drifts[0], drifts[1]);
    // Staying within the bounds would also hold for a drift stuck near zero, so the fifty serials
    // together must reach well out to both sides.
    EXPECT_LT(*std::min_element(drifts.begin(), drifts.end()), -10);
    EXPECT_GT(*std::max_element(drifts.begin(), drifts.end()), 10);

    const double drift = RisingEmojiMotion::drift(3);
    // With reduced motion the drift is passed in but has no effect, and left stays at 200 - 20 =
    // 180. Otherwise a sideways wave of 12 is added to the eased drift; the wave is back at zero
    // when progress is 1, so the emoji ends at 180 plus its whole drift.
    for (double v : {0.0, 0.3, 0.8, 1.0}) {
        EXPECT_DOUBLE_EQ(RisingEmojiMotion::at(v, 200, 300, drift, true).left, 180) << v;
        EXPECT_NEAR(RisingEmojiMotion::at(v, 200, 300, drift, false).left,
                    180 + 12 * std::sin(3 * std::numbers::pi * v) + drift * RisingEmojiMotion::easeOut(v), 1e-9);
    }
}

namespace {

CamTiles::Person friendOf(const char *id, CallLink link, bool camera = false, bool hasView = false)
{
    CamTiles::Person person;
    person.id = QString::fromLatin1(id);
    person.link = link;
    person.camera = camera;
    person.hasView = hasView;
    return person;
}

// One's own picture counts as there as soon as the camera is on. The link is left at its default,
// yet the tables expect one's own tile to read connected.
CamTiles::Person me(bool camera)
{
    CamTiles::Person person;
    person.id = QStringLiteral("ME");
    person.me = true;
    person.camera = camera;
    person.hasView = camera;
    return person;
}

// Writes the tiles in list order as key:picture:link, with :muted added when it applies, so that
// one string comparison checks choice, order and state together. No tiles gives an empty string.
QString describe(const QList<CamTiles::Tile> &tiles)
{
    QStringList words;
    for (const CamTiles::Tile &tile : tiles) {
        const char *link = tile.link == CallLink::connected ? "connected" : tile.link == CallLink::failed ? "failed" : "connecting";
        words.append(QStringLiteral("%1:%2:%3%4").arg(tile.key, tile.video ? QStringLiteral("video") : QStringLiteral("none"),
                                                        QLatin1String(link), tile.muted ? QStringLiteral(":muted") : QString()));
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

// A friend who is connected gets a tile only with the camera on, a picture to show and no screen
// being shared. One who is connecting or failed gets a tile without video, even if a camera and
// picture are reported.
TEST(CamTiles, ChoosingTheTiles)
{
    CamTiles::Person sharing = friendOf("SHARER", CallLink::connected, true, true);
    sharing.screen = true;
    CamTiles::Person quiet = friendOf("QUIET", CallLink::connected, true, true);
    quiet.microphone = false;
    const struct {
        const char *name;
        QList<CamTiles::Person> people;
        const char *tiles;
    } cases[] = {
        {"alone with the camera off", {me(false)}, ""},
        {"alone with the camera on", {me(true)}, "cam-ME:video:connected"},
        {"a friend still connecting", {me(false), friendOf("B", CallLink::connecting)}, "cam-B:none:connecting"},
        {"connecting with the camera on", {me(false), friendOf("B", CallLink::connecting, true, true)}, "cam-B:none:connecting"},
        {"connected with the camera off", {me(false), friendOf("B", CallLink::connected)}, ""},
        {"connected with the camera on", {me(true), friendOf("B", CallLink::connected, true, true)},
         "cam-ME:video:connected cam-B:video:connected"},
        {"connected, camera on, no picture yet", {me(false), friendOf("B", CallLink::connected, true, false)}, ""},
        {"sharing a screen with the camera on", {me(false), sharing}, ""},
        {"given up by the call", {me(false), friendOf("B", CallLink::failed, true, true)}, "cam-B:none:failed"},
        {"microphone off", {me(false), quiet}, "cam-QUIET:video:connected:muted"},
        {"in the room's order", {me(true), friendOf("C", CallLink::connecting), friendOf("B", CallLink::failed)},
         "cam-ME:video:connected cam-C:none:connecting cam-B:none:failed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(CamTiles::choose(c.people)), QString::fromLatin1(c.tiles)) << c.name;
}

TEST(CamTiles, TheSizeButtonCyclesThroughThreeSizes)
{
    int index = 1;
    QList<int> sizes;
    QStringList tips;
    for (int press = 0; press < 3; ++press) {
        // The tip is read before the index moves on, since it tells what the coming press will do:
        // Smaller is the tip at 270, just before the press that gives 140.
        tips.append(CamTiles::sizeTip(index));
        index = CamTiles::nextSizeIndex(index);
        sizes.append(CamTiles::tileSize(index));
    }
    EXPECT_EQ(sizes, (QList<int>{270, 140, 200}));
    EXPECT_EQ(tips, (QStringList{"Bigger", "Smaller", "Bigger"}));
}

// One tile of 200 makes a panel 248 high and each further tile adds 208, up to the height of the
// area. An undragged panel sits 16 from the right edge and 44 down: 1200 - 216 - 16 = 968. Any
// position is then pulled inside, so (900, 700) in 600 by 400 becomes (600 - 216, 400 - 248) =
// (384, 152). Where the panel is wider than the area, the left edge wins and x is 0.
TEST(CamTiles, ThePanelStaysInsideTheScreen)
{
    const struct {
        const char *name;
        QSizeF area;
        int size;
        int tiles;
        std::optional<QPointF> position;
        QPointF topLeft;
        double height;
    } cases[] = {
        {"top right at first", {1200, 800}, 200, 2, std::nullopt, {968, 44}, 456},
        {"where it was dragged", {1200, 800}, 200, 1, QPointF(100, 300), {100, 300}, 248},
        {"dragged past the left and top", {1200, 800}, 140, 1, QPointF(-50, -20), {0, 0}, 188},
        {"pulled back when the window shrank", {600, 400}, 200, 1, QPointF(900, 700), {384, 152}, 248},
        {"more tiles than fit", {600, 400}, 270, 3, std::nullopt, {298, 0}, 400},
        {"a window narrower than the panel", {100, 300}, 200, 1, std::nullopt, {0, 44}, 248},
    };
    for (const auto &c : cases) {
        const CamTiles::Panel panel = CamTiles::place(c.area, c.size, c.tiles, c.position);
        EXPECT_EQ(panel.topLeft, c.topLeft) << c.name;
        EXPECT_DOUBLE_EQ(panel.width, c.size + 16) << c.name;
        EXPECT_DOUBLE_EQ(panel.height, c.height) << c.name;
    }
}
