#include "zq_scenes/cinema.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// At the start only the light band, hills and ground: the upper sky is the plain backdrop there.
TEST(Stars, TheSkyIsEmptyAtTheStart)
{
    const QImage start = renderScene("stars", QSize(720, 450), 0), lit = renderScene("stars", QSize(720, 450), 5);
    int changed = 0;
    for (int y = 0; y < 150; y += 2)
        for (int x = 0; x < 720; x += 2)
            changed += start.pixel(x, y) != lit.pixel(x, y);
    EXPECT_GT(changed, 200);
}
