// What the party, night, gift and sky scenes share, checked as one table: which frames a partner
// spark changes, and where the sender stands in the settled frame.
#include "zq_scenes/cinema.h"

#include "zq_scenes/tests/scene_contract.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

QImage solidSquare()
{
    QImage square(200, 200, QImage::Format_ARGB32_Premultiplied);
    square.fill(QColor(0x20, 0x60, 0xC0));
    return square;
}

SceneInputs withSquare()
{
    SceneInputs inputs;
    inputs.avatar = solidSquare();
    return inputs;
}

struct PartnerCase {
    const char *id;
    QList<double> same;      // times at which partner and friend see the same frame
    QList<double> different; // times at which the accent shows
};

struct SenderCase {
    const char *id;
    double x;           // the sender's spot on the stage
    double zoomAmount;  // the push-in's amplitude (complete at the length)
    double camX = 0;
    bool hiddenAtStart = false;
};

} // namespace

TEST(CinemaScenesTable, PartnerChangesOnlyTheAccent)
{
    const QList<PartnerCase> cases = {
        {"flowers", {0.5}, {5.2}},
        {"confetti", {0, 2, 4, 6}, {}},
        {"hearts", {}, {0, 3}},
        {"stars", {0, 2.2, 5, 6.4}, {}},
        {"gift", {0}, {1.5}},
        {"birthday", {0, 2.8, 5.2, 6.4}, {}},
        {"rainbow", {0.5, 3.3, 6.4}, {}},
        {"plane", {4.2}, {4.7}},
    };
    const QSize size(720, 450);
    for (const PartnerCase &c : cases) {
        SCOPED_TRACE(c.id);
        SceneInputs friendly = withSquare(), partner = withSquare();
        partner.partner = true;
        for (double t : c.same)
            EXPECT_EQ(renderScene(c.id, size, t, partner), renderScene(c.id, size, t, friendly)) << "t = " << t;
        for (double t : c.different)
            EXPECT_NE(renderScene(c.id, size, t, partner), renderScene(c.id, size, t, friendly)) << "t = " << t;
    }
}

TEST(CinemaScenesTable, TheSenderStandsOnItsSpot)
{
    const QList<SenderCase> cases = {
        {"flowers", 330, 0.04},  {"confetti", 720, 0.03},         {"hearts", 240, 0.045, 0, true},
        {"stars", 300, 0.03, 0, true}, {"gift", 330, 0.04},       {"birthday", 520, 0.045},
        {"rainbow", 1300, 0.035}, {"plane", 250, 0.035, -40},
    };
    // Wider than the stage, so that no figure is cut by the window's edge (the stage sits 240 in).
    const QSize size(1920, 900);
    for (const SenderCase &c : cases) {
        SCOPED_TRACE(c.id);
        const double length = cinemaLength(c.id).value();
        SceneInputs with = withSquare(), without = withSquare();
        with.reduceMotion = without.reduceMotion = true;
        without.avatar = QImage();
        const QRect box = zq::testing::detail::difference(renderScene(c.id, size, length, with),
                                                          renderScene(c.id, size, length, without));
        ASSERT_FALSE(box.isEmpty());
        const double zoom = 1 + c.zoomAmount;
        const double spot = 240 + 720 + zoom * (c.x + c.camX - 720);
        EXPECT_NEAR((box.left() + box.right() + 1) / 2.0, spot, 10 * zoom);
        if (c.hiddenAtStart) {
            SceneInputs early = withSquare(), none = withSquare();
            none.avatar = QImage();
            // Out of view on a window of the stage's own shape.
            EXPECT_EQ(renderScene(c.id, QSize(1440, 900), 0, early), renderScene(c.id, QSize(1440, 900), 0, none));
        }
    }
}
