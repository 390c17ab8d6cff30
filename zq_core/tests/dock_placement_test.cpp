/*
 * Pins the geometry of a dock on the screen edge. restingBox turns an area, an edge and a fraction
 * along that edge into a box, and snapDock goes the other way, from a dropped box to an edge and
 * fraction. Table rows carry expected values worked out by hand. The last test covers equality,
 * hashing, clamping copies and the printed forms that failing rows rely on.
 */
#include "zq_core/dock_placement.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Starts at y 25, so a result that forgets the area's own origin shows up: the bottom lies at 25 +
// 875 = 900.
const Box kArea{0, 25, 1440, 875};

TEST(DockPlacement, RestingBoxKeepsTheFeetOnTheEdge)
{
    struct Case {
        const char *what;
        Box area;
        DockPlacement placement;
        Box expected;
    };
    // The free run is the edge length minus the box's length along it: at the bottom 1440 - 140 =
    // 1300, so 0.5 gives x 650. On side edges 140 x 150 is swapped to 150 x 140. A negative run,
    // such as 100 - 140, falls back to the start.
    const Case cases[] = {
        {"bottom start", kArea, {DockEdge::bottom, 0}, {0, 750, 140, 150}},
        {"bottom end touches the right side", kArea, {DockEdge::bottom, 1}, {1300, 750, 140, 150}},
        {"below 0 acts as 0", kArea, {DockEdge::bottom, -3}, {0, 750, 140, 150}},
        {"above 1 acts as 1", kArea, {DockEdge::bottom, 7}, {1300, 750, 140, 150}},
        {"top middle", kArea, {DockEdge::top, 0.5}, {650, 25, 140, 150}},
        {"left is turned", kArea, {DockEdge::left, 0}, {0, 25, 150, 140}},
        {"right is turned, against the right side", kArea, {DockEdge::right, 1}, {1290, 760, 150, 140}},
        {"narrow area: the start, whatever along", {10, 0, 100, 400}, {DockEdge::bottom, 0.8}, {10, 250, 140, 150}},
        {"short side edge: the start", {0, 5, 800, 100}, {DockEdge::left, 0.8}, {0, 5, 150, 140}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(restingBox(c.area, c.placement, 140, 150), c.expected)
            << c.what << ": " << restingBox(c.area, c.placement, 140, 150).text().toStdString();
}

TEST(DockPlacement, SnapPicksTheNearestEdgeWithItsTieOrder)
{
    const Box square{0, 0, 1000, 1000};
    const Box tall{0, 0, 400, 1000};
    struct Case {
        const char *what;
        Box area;
        Box dropped;
        DockEdge edge;
        double along;
    };
    // Ties rank bottom, left, right, top. The full-width row has no gap at either side and 10
    // below, yet expects bottom; distances from the box's centre fit that, 30 against 500.
    const Case cases[] = {
        {"near the bottom", square, {450, 900, 100, 80}, DockEdge::bottom, 0.5},
        {"near the top", square, {300, 10, 100, 80}, DockEdge::top, 300.0 / 900},
        {"near the left", square, {5, 460, 100, 80}, DockEdge::left, 0.5},
        {"near the right", square, {890, 420, 100, 80}, DockEdge::right, 420.0 / 920},
        {"bottom and left tie: bottom", square, {0, 800, 200, 200}, DockEdge::bottom, 0},
        {"left and right tie: left", tall, {150, 450, 100, 100}, DockEdge::left, 0.5},
        {"top and right tie: right", square, {850, 50, 100, 100}, DockEdge::right, 50.0 / 900},
        {"as wide as the area: middle", square, {0, 950, 1000, 40}, DockEdge::bottom, 0.5},
        {"wider than the area: middle", square, {-50, 950, 1100, 40}, DockEdge::bottom, 0.5},
        {"outside the area: most negative wins, clamped", square, {-400, 1200, 100, 100}, DockEdge::left, 1},
    };
    for (const Case &c : cases) {
        const DockPlacement snapped = snapDock(c.area, c.dropped);
        EXPECT_EQ(snapped, (DockPlacement{c.edge, c.along})) << c.what << ": " << snapped.text().toStdString();
    }
}

TEST(DockPlacement, EqualityHashAndTexts)
{
    const DockPlacement a{DockEdge::bottom, 0.4};
    // The fraction compares with a tolerance between 1e-10 and 1e-9.
    EXPECT_EQ(a, (DockPlacement{DockEdge::bottom, 0.4 + 1e-10}));
    EXPECT_NE(a, (DockPlacement{DockEdge::bottom, 0.4 + 1e-9}));
    EXPECT_NE(a, (DockPlacement{DockEdge::top, 0.4}));
    // Values that compare equal must hash alike, or a QSet could hold both.
    EXPECT_EQ(qHash(a), qHash(DockPlacement{DockEdge::bottom, 0.4 + 1e-10}));
    EXPECT_EQ((QSet<Box>{Box{1, 2, 3, 4}, Box{1, 2, 3, 4}, Box{1, 2, 4, 3}}).size(), 2);

    EXPECT_EQ(a.copyWith(-1).along, 0);
    EXPECT_EQ(a.copyWith(2), (DockPlacement{DockEdge::bottom, 1}));

    EXPECT_EQ((DockPlacement{DockEdge::left, 1.0 / 3}).text(), QStringLiteral("Dock(left, 0.33)"));
    EXPECT_EQ((DockPlacement{DockEdge::bottom, 0.9}).text(), QStringLiteral("Dock(bottom, 0.90)"));
    EXPECT_EQ(dockEdgeText(DockEdge::right), QStringLiteral("DockEdge.right"));
    EXPECT_EQ((Box{0, 0, 1440, 875}).text(), QStringLiteral("Box(0.0, 0.0, 1440.0 x 875.0)"));
    EXPECT_EQ((Box{0.1, -2.5, 1.0 / 3, 1e-7}).text(), QStringLiteral("Box(0.1, -2.5, 0.3333333333333333 x 1e-07)"));
}

} // namespace
