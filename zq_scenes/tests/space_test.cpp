#include "zq_scenes/tests/scene_contract.h"
#include "zq_scenes/tests/literal_drawing.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// The astronaut's turned glass, filled unturned in device pixels in bands of rows, is the literal
// glass: on a doubled picture behind a shift.
TEST(Space, TheHelmetsGlassIsTheLiteralGlass)
{
    const auto [literal, kept] = zq::testing::literalAndKept([&] {
        return zq::testing::renderPlaced("space", QSize(720, 450), 3.0, {}, 2, QPointF(13.25, 7.5), QSize(1480, 920), Qt::black);
    });
    // The helmet, glass over the sky and the face, with the sky's own few levels of drift.
    const QRect helmet(225, 245, 190, 190);
    EXPECT_LE(zq::testing::largestDifference(literal.copy(helmet), kept.copy(helmet)), 6);
    EXPECT_TRUE(zq::testing::closeness(literal, kept).close()) << zq::testing::closeness(literal, kept).text().toStdString();
}
