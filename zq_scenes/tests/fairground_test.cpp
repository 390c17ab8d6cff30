#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_probe.h"

#include "zq_paint/geometry.h"

#include <QPainter>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;

// At the start every layer hangs 40 × depth low: the hub of the wheel (depth 0.8) is 32 lower.
TEST(Fairground, TheWheelsHubStartsLowAndGolden)
{
    const QImage frame = renderScene("fairground", QSize(1440, 900), 0);
    EXPECT_TRUE(zq::testing::near(frame.pixel(1020, 452), rgb(0xF2C46B), 3));
    EXPECT_FALSE(zq::testing::near(frame.pixel(1020, 420 - 30), rgb(0xF2C46B), 3));
}

// The sky is not filled where the hills hide it, nor the hills where the ground does: drawn over a
// loud colour, no row of the frame's lower part may show it, at any window shape or camera height.
TEST(Fairground, LeavesNothingUnpaintedUnderTheHills)
{
    struct Case {
        QSize size;
        double t;
    };
    const QList<Case> cases = {{QSize(1440, 900), 0}, {QSize(720, 450), 1.3}, {QSize(420, 640), 0.6}, {QSize(1000, 400), 4.0},
        {QSize(2880, 1800), 6.6}};
    for (const Case &c : cases) {
        const auto draw = [&] { return renderScene("fairground", c.size, c.t, {}, nullptr, {}, {}, QColor(255, 0, 255)); };
        const auto [literal, kept] = zq::testing::literalAndKept(draw);
        const QString at = QStringLiteral("%1x%2 at t = %3").arg(c.size.width()).arg(c.size.height()).arg(c.t);
        // The hills' ridge never comes above 0.45 of the height in any of these shapes.
        int worst = -1;
        double worstShare = 0;
        for (int y = int(0.45 * c.size.height()); y < c.size.height(); ++y) {
            const zq::testing::Closeness row = zq::testing::closeness(literal.copy(0, y, c.size.width(), 1), kept.copy(0, y, c.size.width(), 1));
            if (row.farShare > worstShare) {
                worstShare = row.farShare;
                worst = y;
            }
        }
        EXPECT_LE(worstShare, 0.05) << at.toStdString() << ", row " << worst;
    }
}
