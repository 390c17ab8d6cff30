#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

TEST(Birthday, TheRoomDimsWhileTheCandlesLight)
{
    const QColor wall = mix(rgb(0xFBD9CE), rgb(0xF4BCC6), (600.0 / 900 - 0.5) / 0.5);
    auto expectNear = [](QRgb got, QColor want) {
        EXPECT_NEAR(qRed(got), want.red(), 3);
        EXPECT_NEAR(qGreen(got), want.green(), 3);
        EXPECT_NEAR(qBlue(got), want.blue(), 3);
    };
    expectNear(renderScene("birthday", QSize(1440, 900), 0).pixel(300, 600), wall);
    expectNear(renderScene("birthday", QSize(1440, 900), 2.8).pixel(300, 600), mix(wall, rgb(0x3A1838), 0.34));
}

// The room is dimmed in its own colours where no dimming is laid over the window: the wall, the
// shelf, its jars and the garland land within the rounding of the literal dimming (three levels at
// the garland's edge), on a doubled picture and off the whole pixels too.
TEST(Birthday, TheRoomDimmedInItsOwnColoursIsTheDimmedRoom)
{
    struct Case {
        double t;
        double pixelRatio;
        QPointF offset;
    };
    const QSize size(1440, 900);
    for (const Case &c : {Case{1.9, 1, {}}, Case{2.65, 1, {}}, Case{2.65, 2, {}}, Case{2.3, 1, {20.5, 9.25}}, Case{2.3, 2, {7.25, 3.5}}}) {
        const QSize image = (size * c.pixelRatio).grownBy(QMargins(0, 0, 48, 24));
        const auto [literal, kept] = zq::testing::literalAndKept([&] {
            return zq::testing::renderPlaced("birthday", size, c.t, {}, c.pixelRatio, c.offset, image, Qt::black);
        });
        // The wall, the shelf and the garland's left half, clear of the figure, cake and card.
        const QRectF room(QPointF(0, 0), QPointF(520, 420));
        const QRect pixels = QRectF(c.offset * c.pixelRatio + room.topLeft() * c.pixelRatio, room.size() * c.pixelRatio).toRect();
        EXPECT_LE(zq::testing::largestDifference(literal.copy(pixels), kept.copy(pixels)), 3)
            << "t " << c.t << " ratio " << c.pixelRatio << " at " << c.offset.x() << ", " << c.offset.y();
        EXPECT_TRUE(zq::testing::closeness(literal, kept).close()) << zq::testing::closeness(literal, kept).text().toStdString();
    }
}
