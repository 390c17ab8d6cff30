// The eight scenes of the cinema_b and cinema_c folders side by side: what the partner tone changes
// and where the sender stands.
#include "zq_scenes/tests/scene_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;
using zq::testing::detail::difference;

namespace {

SceneInputs squareSender(bool partner = false, bool reduceMotion = false)
{
    static const QImage square = [] {
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x20, 0xC0, 0x40));
        return image;
    }();
    SceneInputs inputs;
    inputs.avatar = square;
    inputs.partner = partner;
    inputs.reduceMotion = reduceMotion;
    return inputs;
}

struct PartnerCase {
    const char *id;
    QList<double> same;     // times at which the partner tone changes nothing
    QList<double> changed;  // times at which it shows
};

struct SenderCase {
    const char *id;
    double push;    // the amplitude of the scene's slow zoom
    double spot;    // the sender's x in stage units
    double camera;  // the camera's x at the end of the show
    double depth;   // the depth of the sender's layer
    double tilt;    // the figure's turn about its feet in the still frame
    double size;    // the figure's size
    bool hiddenAtStart;
};

} // namespace

TEST(CinemaBAndC, PartnerToneChangesOnlyItsAccents)
{
    const QList<PartnerCase> cases = {
        {"bubbles", {0, 1.2, 2.2, 3.3, 4.6, 6.2}, {}},
        {"beach", {0, 1.5, 2.6, 3.3, 5, 6.6}, {}},
        {"space", {0, 1.5, 2.6, 3.3, 5, 6.6}, {}},
        {"picnic", {2.3}, {2.9}},
        {"window", {0}, {2.5}},
        {"tree", {3.3}, {5}},
        {"awards", {}, {0}},
        {"movie", {}, {0}},
    };
    const QSize size(720, 450);
    for (const PartnerCase &c : cases) {
        SCOPED_TRACE(c.id);
        for (double t : c.same)
            EXPECT_EQ(renderScene(c.id, size, t, squareSender(true)), renderScene(c.id, size, t, squareSender(false))) << "at " << t;
        for (double t : c.changed)
            EXPECT_NE(renderScene(c.id, size, t, squareSender(true)), renderScene(c.id, size, t, squareSender(false))) << "at " << t;
    }
}

// In the still frame the sender stands on its spot (the stage point mapped through the zoom, the
// camera and the depth of its layer); at the start the sender of most scenes is still out of view.
TEST(CinemaBAndC, TheSenderStandsOnItsSpot)
{
    const QList<SenderCase> cases = {
        {"bubbles", 0.04, 250, 0, 1, 0, 340, true},    {"picnic", 0.04, 420, 0, 1, 0, 320, true},
        {"beach", 0.035, 1290, 0, 1, 0, 320, true},   {"space", 0.05, 330, -70, 1, -0.08, 330, true},
        {"awards", 0.05, 610, 0, 1, 0, 350, true},    {"movie", 0.05, 205, 0, 1.1, -0.04, 330, false},
        {"window", 0.07, 615, 0, 1, 0, 330, true},    {"tree", 0.03, 250, 0, 1, 0, 330, true},
    };
    // Wider than the stage, so that a sender near its edge is not cut by the window.
    const QSize size(1800, 900);
    const double left = 180;
    for (const SenderCase &c : cases) {
        SCOPED_TRACE(c.id);
        const double length = cinemaLength(c.id).value_or(6);
        SceneInputs without = squareSender(false, true);
        without.avatar = QImage();
        const QRect box = difference(renderScene(c.id, size, length, squareSender(false, true)), renderScene(c.id, size, length, without));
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
        const double want = left + 720 + zoom * (c.spot + c.camera * c.depth + (low + high) / 2 - 720);
        const double centre = (box.left() + box.right() + 1) / 2.0;
        EXPECT_NEAR(centre, want, 10 * zoom) << "box " << box.left() << ".." << box.right();
        if (c.hiddenAtStart) {
            SceneInputs none = squareSender();
            none.avatar = QImage();
            // On a window of the stage's shape: a wider one shows the sender waiting in its margin.
            EXPECT_EQ(renderScene(c.id, QSize(1440, 900), 0, squareSender()), renderScene(c.id, QSize(1440, 900), 0, none));
        }
    }
}
