// Every scene in one table: how its contract is timed, what the partner tone changes, where the
// sender stands, the beat it promises and the sheets drawn of it. A new scene is one more row.
#include "zq_scenes/tests/scene_probe.h"
#include "zq_scenes/tests/scene_promises.h"

#include "zq_testing/picture_difference.h"
#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

// Where the sender stands in the still frame.
struct Sender {
    double spot;               // its x in stage units
    double push;               // the amplitude of the scene's slow zoom
    bool hiddenAtStart;        // out of view at t = 0 on a window of the stage's shape
    double camera = 0;         // the camera's x at the end, at the depth of the sender's layer
    double tilt = 0;           // the figure's turn about its feet
    double size = 0;           // the figure's size, where it is turned
};

// The sheets drawn of a scene into build/pictures/scenes/, to look at.
struct Sheets {
    QList<double> times;            // <id>-sheet.png
    QList<double> partner = {};     // <id>-partner-sheet.png
    int columns = 3;
    QList<double> still = {};       // <id>-reduced-sheet.png (and its partner tone, where it has one)
    QSize wide = QSize(2880, 900);  // <id>-reduced-wide.png: the still frame of a wide window
    double wideAt = 0.5;
    bool literal = false;           // <id>-sheet-literal.png: the show drawn literally, to set beside the first
};

struct SceneRow {
    const char *id;
    // The message is absent at this time and whole at messageShownAt (the default: the length).
    double messageHiddenAt = 0;
    std::optional<double> messageShownAt = {};
    // Its zoom follows the scene clock, so under reduced motion even that holds from t = 0.
    bool stillFromStart = false;
    // Times at which the partner tone changes nothing, and at which it shows.
    QList<double> partnerSame = {};
    QList<double> partnerShows = {};
    std::optional<Sender> sender = {};
    // A beat the scene marks and a time at which it shows.
    const char *beat = "";
    double beatAt = 0;
    Sheets sheets = {};
};

// The test listing names a row by its scene, not by its bytes.
void PrintTo(const SceneRow &row, std::ostream *out)
{
    *out << row.id;
}

const QList<double> kNeverChanges = {0, 1, 2, 3, 3.5, 4.2, 5.4, 6.4};
// As wide as the stage and half as tall.
const QSize kHalfTall(1440, 450);

const std::vector<SceneRow> &sceneTable()
{
    static const std::vector<SceneRow> rows = {
        {.id = "lanterns", .stillFromStart = true, .beat = "lanterns", .beatAt = 5.0,
         .sheets = {{0, 0.9, 1.7, 2.3, 3.0, 3.8, 4.6, 5.4, 6.6}, {2.8, 5.2}, 3, {}, QSize(1200, 400), 0.5, true}},
        {.id = "flowers", .messageHiddenAt = 3.1, .messageShownAt = 4.0, .partnerSame = {0.5}, .partnerShows = {5.2},
         .sender = Sender{330, 0.04, false}, .beat = "wreath", .beatAt = 4.0,
         .sheets = {{0, 2.7, 6.2}, {2.7, 6.2}, 3, {}, kHalfTall, 0}},
        {.id = "confetti", .messageHiddenAt = 3.3, .messageShownAt = 4.1, .partnerSame = {0, 2, 4, 6},
         .sender = Sender{720, 0.03, false}, .beat = "confetti", .beatAt = 2.1,
         .sheets = {{0, 2.0, 6.0}, {}, 3, {}, kHalfTall, 0}},
        {.id = "hearts", .messageHiddenAt = 2.5, .messageShownAt = 3.5, .partnerShows = {0, 3},
         .sender = Sender{240, 0.045, true}, .beat = "bow", .beatAt = 3.0,
         .sheets = {{1.1, 2.6, 6.2}, {2.6, 6.2}, 3, {}, kHalfTall, 0}},
        {.id = "stars", .messageHiddenAt = 1.9, .messageShownAt = 3.3, .partnerSame = {0, 2.2, 5, 6.4},
         .sender = Sender{300, 0.03, true}, .beat = "shooting stars", .beatAt = 4.1,
         .sheets = {{0, 2.2}, {}, 3, {5.0}, kHalfTall, 0}},
        {.id = "gift", .messageHiddenAt = 3.2, .messageShownAt = 4.1, .partnerSame = {0}, .partnerShows = {1.5},
         .sender = Sender{330, 0.04, false}, .beat = "lid", .beatAt = 2.5,
         .sheets = {{0, 2.4, 6.2}, {2.4, 6.2}, 3, {}, kHalfTall, 0}},
        {.id = "birthday", .messageHiddenAt = 3.2, .messageShownAt = 4.1, .partnerSame = {0, 2.8, 5.2, 6.4},
         .sender = Sender{520, 0.045, false}, .beat = "candles", .beatAt = 4.5,
         .sheets = {{0, 2.8}, {}, 3, {5.2}, kHalfTall, 0}},
        {.id = "rainbow", .messageHiddenAt = 3.9, .messageShownAt = 4.7, .partnerSame = {0.5, 3.3, 6.4},
         .sender = Sender{1300, 0.035, false}, .beat = "rainbow", .beatAt = 1.8,
         .sheets = {{0.5, 1.5, 3.3, 6.4}, {}, 4, {}, kHalfTall, 0}},
        {.id = "plane", .messageHiddenAt = 3.8, .messageShownAt = 4.7, .partnerSame = {4.2}, .partnerShows = {4.7},
         .sender = Sender{250, 0.035, false, -40}, .beat = "stamp", .beatAt = 5.0,
         .sheets = {{0.75, 2.0, 4.8}, {4.8}, 3, {}, kHalfTall, 0}},
        // These beats end before the show does (a pop, a wave pulling back, a comet reaching the
        // card, popcorn landing, carriers flying off, stars fading): each is looked at in full swing.
        {.id = "bubbles", .messageHiddenAt = 1.55, .messageShownAt = 2.6, .partnerSame = {0, 1.2, 2.2, 3.3, 4.6, 6.2},
         .sender = Sender{250, 0.04, true}, .beat = "pop", .beatAt = 3.2, .sheets = {{0, 2.2, 3.3}, {}, 3, {5.2}}},
        {.id = "picnic", .messageHiddenAt = 3.2, .messageShownAt = 4.1, .partnerSame = {2.3}, .partnerShows = {2.9},
         .sender = Sender{420, 0.04, true}, .beat = "things", .beatAt = 4.0, .sheets = {{0, 2.3, 6.2}, {6.2, 2.3}}},
        {.id = "beach", .messageHiddenAt = 2.7, .messageShownAt = 3.9, .partnerSame = {0, 1.5, 2.6, 3.3, 5, 6.6},
         .sender = Sender{1290, 0.035, true}, .beat = "wave", .beatAt = 2.5, .sheets = {{0, 2.55, 3.3, 6.6}, {}, 2}},
        {.id = "space", .messageHiddenAt = 3.6, .messageShownAt = 4.5, .partnerSame = {0, 1.5, 2.6, 3.3, 5, 6.6},
         .sender = Sender{330, 0.05, true, -70, -0.08, 330}, .beat = "comet", .beatAt = 2.6, .sheets = {{0, 2.6, 6.6}}},
        {.id = "awards", .messageHiddenAt = 3.5, .messageShownAt = 4.4, .partnerShows = {0},
         .sender = Sender{610, 0.05, true}, .beat = "confetti", .beatAt = 4.0, .sheets = {{0, 2.3, 4.2}, {4.2, 2.3}}},
        {.id = "movie", .messageHiddenAt = 3.4, .messageShownAt = 4.3, .partnerShows = {0},
         .sender = Sender{205, 0.05, false, 0, -0.04, 330}, .beat = "popcorn", .beatAt = 4.9,
         .sheets = {{0, 1.6, 2.6, 3.0}, {1.6, 5.6}, 2, {5.6}}},
        {.id = "window", .messageHiddenAt = 3.5, .messageShownAt = 4.4, .partnerSame = {0}, .partnerShows = {2.5},
         .sender = Sender{615, 0.07, true}, .beat = "fairy lights", .beatAt = 4.0, .sheets = {{0, 2.3, 6.4}, {6.4, 2.3}}},
        {.id = "tree", .messageHiddenAt = 4.0, .messageShownAt = 4.9, .partnerSame = {3.3}, .partnerShows = {5},
         .sender = Sender{250, 0.03, true}, .beat = "crown", .beatAt = 4.8, .sheets = {{0, 1.8, 6.4}, {6.4, 1.8}}},
        {.id = "butterflies", .messageHiddenAt = 3.3, .messageShownAt = 4.2, .partnerSame = kNeverChanges,
         .sender = Sender{240, 0.04, false}, .beat = "carriers", .beatAt = 3.7, .sheets = {{1.5, 2.5, 3.9}}},
        {.id = "plush", .messageHiddenAt = 3.4, .messageShownAt = 4.3, .partnerShows = {0},
         .sender = Sender{250, 0.045, true}, .beat = "burst", .beatAt = 2.2, .sheets = {{1.0, 2.2, 6.2}, {1.0, 2.2, 6.2}}},
        {.id = "parade", .messageHiddenAt = 2.9, .messageShownAt = 3.8, .partnerSame = {2.2}, .partnerShows = {3.0},
         .sender = Sender{230, 0.035, true}, .beat = "confetti", .beatAt = 4.0, .sheets = {{0, 1.5, 4.0}, {0, 1.5, 4.0}}},
        {.id = "rain", .messageHiddenAt = 2.7, .messageShownAt = 3.6, .partnerSame = {1.4}, .partnerShows = {2.0},
         .sender = Sender{330, 0.045, true}, .beat = "umbrella", .beatAt = 4.0, .sheets = {{0.8, 3.0, 6.4}, {0.8, 3.0, 6.4}}},
        // The card fades in over the middle of the board once the stripes are done.
        {.id = "painting", .messageHiddenAt = 3.3, .messageShownAt = 4.3, .partnerSame = kNeverChanges,
         .sender = Sender{230, 0.04, true}, .beat = "stripes", .beatAt = 3.0, .sheets = {{1.5, 3.3}, {}, 3, {5.4}}},
        {.id = "puzzle", .messageHiddenAt = 3.4, .messageShownAt = 4.3, .partnerShows = {5.2},
         .sender = Sender{220, 0.05, true}, .beat = "stars", .beatAt = 3.8, .sheets = {{0, 2.8}, {0, 2.8}, 3, {5.2}}},
        {.id = "fairground", .messageHiddenAt = 3.1, .messageShownAt = 4.0, .partnerSame = {0}, .partnerShows = {2},
         .sender = Sender{230, 0.04, true}, .beat = "fireworks", .beatAt = 4.6, .sheets = {{0, 2.2, 3.8}, {0, 2.2, 3.8}}},
    };
    return rows;
}

std::vector<SceneRow> rowsWhere(const std::function<bool(const SceneRow &)> &keep)
{
    std::vector<SceneRow> rows;
    std::copy_if(sceneTable().begin(), sceneTable().end(), std::back_inserter(rows), keep);
    return rows;
}

std::string rowName(const ::testing::TestParamInfo<SceneRow> &info)
{
    return info.param.id;
}

// A square of one colour: the sender whose pixels are easy to find.
SceneInputs withSquare(bool partner = false, bool reduceMotion = false)
{
    static const QImage square = zq::testing::solidPicture(QColor(0x20, 0xC0, 0x40));
    SceneInputs inputs;
    inputs.avatar = square;
    inputs.partner = partner;
    inputs.reduceMotion = reduceMotion;
    return inputs;
}

class SceneTable : public ::testing::TestWithParam<SceneRow> {};
class ScenePartnerTone : public SceneTable {};
class SceneSender : public SceneTable {};

} // namespace

TEST(SceneTableRows, HoldEveryRegisteredSceneOnceInTableOrder)
{
    QStringList ids;
    for (const SceneRow &row : sceneTable())
        ids.append(QString::fromLatin1(row.id));
    EXPECT_EQ(ids, registeredCinemaScenes());
}

// The contract with the scene's own timing, and with the defaults every scene keeps as well.
TEST_P(SceneTable, KeepsTheContract)
{
    const SceneRow &row = GetParam();
    zq::testing::ContractOptions options;
    options.messageHiddenAt = row.messageHiddenAt;
    options.messageShownAt = row.messageShownAt;
    options.stillFromStart = row.stillFromStart;
    EXPECT_THAT(zq::testing::sceneContractFailures(row.id, options), ::testing::IsEmpty());
    EXPECT_THAT(zq::testing::sceneContractFailures(row.id), ::testing::IsEmpty());
}

// The longest note a friend can send is whole, never drawn over, the sender is seen, and the beat
// shows in the finished frame.
TEST_P(SceneTable, KeepsItsPromises)
{
    const SceneRow &row = GetParam();
    zq::testing::PromiseOptions options;
    options.beat = QString::fromLatin1(row.beat);
    options.beatAt = row.beatAt;
    EXPECT_THAT(zq::testing::scenePromiseFailures(row.id, options), ::testing::IsEmpty());
}

// Drawn with its kept pictures and drawn literally, a frame is the same: the shortcuts may only
// round a little (smoothing, downsampled blurs), never change the picture.
TEST_P(SceneTable, DrawsTheLiteralPicture)
{
    const QString id = QString::fromLatin1(GetParam().id);
    const double length = cinemaLength(id).value_or(6);
    struct Case {
        QSize size;
        bool partner;
        bool reduceMotion;
    };
    // The stage size itself, a wide window and a doubled one, where pictures are kept at other scales.
    const QList<Case> cases = {{QSize(720, 450), false, false}, {QSize(1000, 400), true, false}, {QSize(1440, 900), false, true}};
    const auto frame = [&](const Case &c, double t, bool literal) {
        const LiteralDrawing drawing(literal);
        SceneInputs inputs;
        inputs.partner = c.partner;
        inputs.reduceMotion = c.reduceMotion;
        return renderScene(id, c.size, t, inputs);
    };
    for (const Case &c : cases) {
        const QList<double> times = c.reduceMotion ? QList<double>{0} : QList<double>{0, 1.1, 2.2, 2.9, 3.6, 4.4, length};
        for (double t : times) {
            // Kept pictures are drawn afresh and then reused: both must match the literal frame.
            SceneSprites::clear();
            const QImage literal = frame(c, t, true), first = frame(c, t, false), again = frame(c, t, false);
            const zq::testing::PictureDifference d = zq::testing::pictureDifference(literal, first, {.alpha = false});
            const QString at = QStringLiteral("%1-%2x%3-%4").arg(id).arg(c.size.width()).arg(c.size.height()).arg(t);
            if (!d.close())
                zq::testing::saveApart(zq::testing::outputDir(QStringLiteral("shortcuts")) + "/" + at, literal, first);
            EXPECT_EQ(first, again) << at.toStdString();
            EXPECT_LE(d.mean, 1.0) << at.toStdString();
            EXPECT_LE(d.farShare, 0.005) << at.toStdString();
        }
    }
}

TEST_P(SceneTable, ContactSheets)
{
    const SceneRow &row = GetParam();
    const Sheets &s = row.sheets;
    const QString stem = zq::testing::outputDir(QStringLiteral("scenes")) + "/" + QString::fromLatin1(row.id);
    const auto columns = [&](const QList<double> &times) { return std::min(s.columns, int(times.size())); };
    EXPECT_TRUE(writeContactSheet(stem + "-sheet.png", row.id, s.times, {.columns = columns(s.times)}));
    if (!s.partner.isEmpty()) {
        EXPECT_TRUE(writeContactSheet(stem + "-partner-sheet.png", row.id, s.partner, {.columns = columns(s.partner), .partner = true}));
    }
    if (!s.still.isEmpty()) {
        EXPECT_TRUE(writeContactSheet(stem + "-reduced-sheet.png", row.id, s.still, {.columns = 1, .reduceMotion = true}));
    }
    if (!s.still.isEmpty() && !s.partner.isEmpty()) {
        EXPECT_TRUE(writeContactSheet(stem + "-reduced-partner-sheet.png", row.id, s.still,
                                      {.columns = 1, .partner = true, .reduceMotion = true}));
    }
    EXPECT_TRUE(writeContactSheet(stem + "-reduced-wide.png", row.id, {s.wideAt}, {.frame = s.wide, .columns = 1, .reduceMotion = true}));
    if (s.literal) {
        const LiteralDrawing literal(true);
        EXPECT_TRUE(writeContactSheet(stem + "-sheet-literal.png", row.id, s.times, {.columns = columns(s.times)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTable, ::testing::ValuesIn(sceneTable()), rowName);

TEST_P(ScenePartnerTone, ChangesOnlyItsAccents)
{
    const SceneRow &row = GetParam();
    const QSize size(720, 450);
    for (double t : row.partnerSame)
        EXPECT_EQ(renderScene(row.id, size, t, withSquare(true)), renderScene(row.id, size, t, withSquare())) << "at " << t;
    for (double t : row.partnerShows)
        EXPECT_NE(renderScene(row.id, size, t, withSquare(true)), renderScene(row.id, size, t, withSquare())) << "at " << t;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScenePartnerTone,
                         ::testing::ValuesIn(rowsWhere([](const SceneRow &r) { return !r.partnerSame.isEmpty() || !r.partnerShows.isEmpty(); })),
                         rowName);

// In the still frame the sender stands on its spot (the stage point mapped through the zoom, the
// camera and the depth of its layer); at the start the sender of most scenes is still out of view.
TEST_P(SceneSender, StandsOnItsSpot)
{
    const SceneRow &row = GetParam();
    const Sender &c = *row.sender;
    // Wider than the stage, so that no figure is cut by the window's edge (the stage sits 240 in).
    const QSize size(1920, 900);
    const double left = 240;
    const double length = cinemaLength(row.id).value();
    SceneInputs without = withSquare(false, true);
    without.avatar = QImage();
    const QRect box = zq::testing::pictureDifference(renderScene(row.id, size, length, withSquare(false, true)),
                                                     renderScene(row.id, size, length, without))
                          .box;
    ASSERT_FALSE(box.isEmpty());
    const double zoom = 1 + c.push;
    // A square figure turned about its feet: its box's centre moves with the turn.
    const double s = std::sin(c.tilt), k = std::cos(c.tilt);
    double low = 1e9, high = -1e9;
    for (const QPointF corner : {QPointF(-0.5, -0.92), QPointF(0.5, -0.92), QPointF(-0.5, 0.08), QPointF(0.5, 0.08)}) {
        const double x = c.size * (corner.x() * k - corner.y() * s);
        low = std::min(low, x);
        high = std::max(high, x);
    }
    const double want = left + 720 + zoom * (c.spot + c.camera + (low + high) / 2 - 720);
    EXPECT_NEAR((box.left() + box.right() + 1) / 2.0, want, 10 * zoom) << "box " << box.left() << ".." << box.right();
    if (c.hiddenAtStart) {
        SceneInputs none = withSquare();
        none.avatar = QImage();
        // On a window of the stage's shape: a wider one shows the sender waiting in its margin.
        EXPECT_EQ(renderScene(row.id, QSize(1440, 900), 0, withSquare()), renderScene(row.id, QSize(1440, 900), 0, none));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneSender, ::testing::ValuesIn(rowsWhere([](const SceneRow &r) { return r.sender.has_value(); })),
                         rowName);
