#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// At twice the stage's size the sky and its rays are written row by row, and the card's gradient
// cut into stretches: the frame keeps to the literal one.
TEST(Bubbles, KeepsTheLiteralPictureAtTwiceTheStageSize)
{
    struct Case {
        double t;
        bool reduceMotion;
    };
    for (const Case &c : {Case{0.4, false}, Case{2.2, false}, Case{4.5, false}, Case{0, true}}) {
        SceneInputs inputs;
        inputs.reduceMotion = c.reduceMotion;
        const auto [literal, kept] = zq::testing::literalAndKept([&] { return renderScene("bubbles", QSize(2880, 1800), c.t, inputs); });
        const zq::testing::Closeness near = zq::testing::closeness(literal, kept);
        EXPECT_TRUE(near.close()) << "t = " << c.t << ": " << near.text().toStdString();
        // The rays reach the top of the frame over the whole show.
        EXPECT_NE(kept.pixel(2880 / 2, 4), kept.pixel(40, 4)) << "t = " << c.t;
    }
}
