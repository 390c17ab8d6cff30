// The window and puzzle scenes at twice the stage's size, where their frames cost the most and
// their shortcuts do the most: on a plain picture, at an offset inside a larger one, and on a
// picture of device pixel ratio 2, each frame keeps to the literal one. The pictures go to
// build/pictures/doubled/ for a look.

#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_probe.h"

#include "zq_paint/easing.h"
#include "zq_testing/test_paths.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>

using namespace zq;
using zq::testing::SceneInputs;

namespace {

enum class Placing { plain, offset, ratio2 };

// A 1440 × 900 shot drawn into 2880 × 1800 device pixels, placed as asked; the shot's own pixels.
QImage doubled(const QString &id, double t, Placing placing, const SceneInputs &inputs = {})
{
    if (placing == Placing::plain)
        return zq::testing::renderScene(id, QSize(2880, 1800), t, inputs);
    if (placing == Placing::offset) {
        const QPoint at(37, 21);
        return zq::testing::renderScene(id, QSize(2880, 1800), t, inputs, nullptr, at, QSize(2880 + 80, 1800 + 50), Qt::black)
            .copy(QRect(at, QSize(2880, 1800)));
    }
    return zq::testing::renderPlaced(id, QSize(1440, 900), t, inputs, 2, {}, QSize(2880, 1800), Qt::transparent);
}

const char *name(Placing placing)
{
    return placing == Placing::plain ? "plain" : placing == Placing::offset ? "offset" : "ratio 2";
}

} // namespace

TEST(WindowAndPuzzle, KeepTheLiteralPictureAtTwiceTheStageSize)
{
    const struct {
        const char *id;
        double t;
        Placing placing;
    } cases[] = {
        // The window before the light, as it comes on, with the curtains parting, with the sign.
        {"window", 0.3, Placing::plain},   {"window", 1.2, Placing::offset}, {"window", 2.3, Placing::ratio2},
        {"window", 4.4, Placing::plain},
        // The puzzle's pieces flying and turning, the last ones landing, the board snapping shut and
        // finished.
        {"puzzle", 1.1, Placing::plain},   {"puzzle", 2.0, Placing::offset}, {"puzzle", 2.9, Placing::ratio2},
        {"puzzle", 3.3, Placing::plain},   {"puzzle", 4.6, Placing::offset},
    };
    const QString folder = zq::testing::outputDir(QStringLiteral("doubled"));
    for (const auto &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        const auto [literal, kept] = zq::testing::literalAndKept([&] { return doubled(id, c.t, c.placing); });
        const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
        EXPECT_TRUE(near.close()) << c.id << " t = " << c.t << " " << name(c.placing) << ": " << near.text().toStdString();
        const QString stem = QStringLiteral("%1/%2-%3-%4").arg(folder, id).arg(c.t).arg(int(c.placing));
        if (!near.close())
            zq::testing::saveApart(stem, literal, kept);
        kept.save(stem + ".png");
    }
}

// The window's backdrop is filled only down to the opaque wall, the back snow behind the wall is
// left out and the wall's rows are stored across but for the row its top edge crosses: the sky
// above the wall and the rows where the two meet are as the literal drawing has them, but for the
// smoothed rims of a few flakes (a flake left out, or a row of sky or wall, is hundreds).
TEST(WindowAndPuzzle, TheWindowsSkyMeetsItsWallAsDrawnLiterally)
{
    for (const double t : {0.0, 0.7, 2.1, 3.2, 6.4}) {
        for (const Placing placing : {Placing::plain, Placing::offset, Placing::ratio2}) {
            const auto [literal, kept] = zq::testing::literalAndKept([&] { return doubled(QStringLiteral("window"), t, placing); });
            const double zoom = 1 + 0.07 * inOut(std::clamp(t / 6.4, 0.0, 1.0));
            const int edge = int(zq::testing::stageToPixel(QSizeF(2880, 1800), zoom, {720, 60}).y());
            const QRect sky(0, 0, 2880, edge + 6);
            const zq::testing::Closeness near = zq::testing::closeness(literal.copy(sky), kept.copy(sky));
            EXPECT_LE(near.farShare * sky.width() * sky.height(), 60) << "t = " << t << " " << name(placing);
            // The wall is there at all, and the sky above it.
            EXPECT_NE(kept.pixel(1440, edge - 6), kept.pixel(1440, edge + 6)) << "t = " << t << " " << name(placing);
        }
    }
}


// The sender rises into the window past its bottom edge: inside the window the figure is laid by
// our own sampling, the row the edge crosses by Qt under the window's smoothed edge. Along that
// edge, across the figure, the frame is as the literal drawing has it, also for a picture whose
// rim is not clear, which our sampling leaves to Qt whole.
TEST(WindowAndPuzzle, TheSenderRisesPastTheWindowsEdgeAsDrawnLiterally)
{
    SceneInputs framed;
    framed.avatar = zq::testing::solidPicture(QColor(0x20, 0xA0, 0x60), 256);
    const struct {
        double t;
        Placing placing;
        bool clearRim;
    } cases[] = {{1.95, Placing::plain, true}, {2.0, Placing::offset, true}, {2.15, Placing::ratio2, true},
        {4.4, Placing::plain, true}, {2.0, Placing::plain, false}, {4.4, Placing::ratio2, false}};
    for (const auto &c : cases) {
        const auto [literal, kept] = zq::testing::literalAndKept(
            [&] { return doubled(QStringLiteral("window"), c.t, c.placing, c.clearRim ? SceneInputs{} : framed); });
        const double zoom = 1 + 0.07 * inOut(std::clamp(c.t / 6.4, 0.0, 1.0));
        const QPointF from = zq::testing::stageToPixel(QSizeF(2880, 1800), zoom, {520, 570});
        const QPointF to = zq::testing::stageToPixel(QSizeF(2880, 1800), zoom, {860, 570});
        const QRect edge(QPoint(int(from.x()), int(from.y()) - 4), QPoint(int(to.x()), int(from.y()) + 4));
        // A row laid twice or without the edge's partial coverage is a tenth of these pixels.
        const zq::testing::Closeness near = zq::testing::closeness(literal.copy(edge), kept.copy(edge));
        EXPECT_TRUE(near.close()) << "t = " << c.t << " " << name(c.placing) << (c.clearRim ? "" : ", a rim not clear") << ": "
                                  << near.text().toStdString();
    }
}

// Once the pieces have landed, and while the board snaps shut, the corner pieces are cut by the
// board's own rounded corner, as the literal drawing's clip of the finished picture cuts them.
TEST(WindowAndPuzzle, ThePuzzlesCornerPiecesFollowTheBoardsRounding)
{
    const struct {
        double t;
        Placing placing;
    } cases[] = {{3.0, Placing::plain}, {3.2, Placing::offset}, {3.3, Placing::ratio2}};
    for (const auto &c : cases) {
        const auto [literal, kept] = zq::testing::literalAndKept([&] { return doubled(QStringLiteral("puzzle"), c.t, c.placing); });
        const double zoom = 1 + 0.05 * inOut(std::clamp(c.t / 6.2, 0.0, 1.0));
        for (const QPointF corner : {QPointF(380, 130), QPointF(1260, 130), QPointF(1260, 610), QPointF(380, 610)}) {
            const QPointF at = zq::testing::stageToPixel(QSizeF(2880, 1800), zoom, corner);
            const QRect box(QPoint(int(at.x()) - 70, int(at.y()) - 70), QSize(140, 140));
            // Where the board's rounding and a piece's edge cross one pixel the two cuts round apart.
            EXPECT_LE(zq::testing::largestDifference(literal.copy(box), kept.copy(box)), 20)
                << "t = " << c.t << " " << name(c.placing) << " at " << corner.x() << ", " << corner.y();
        }
    }
}

