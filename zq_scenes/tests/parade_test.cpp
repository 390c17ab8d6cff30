#include "zq_scenes/tests/scene_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

const QList<QColor> kMarchers = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 255, 255)};

SceneInputs marchers(int count)
{
    SceneInputs inputs;
    inputs.avatar = QImage();
    inputs.characters.clear();
    for (int i = 0; i < count; ++i)
        inputs.characters.append(zq::testing::solidPicture(kMarchers[i % 4]));
    return inputs;
}

} // namespace

TEST(Parade, KeepsTheSceneContract)
{
    zq::testing::ContractOptions options;
    options.messageHiddenAt = 2.9;
    options.messageShownAt = 3.8;
    EXPECT_THAT(zq::testing::sceneContractFailures("parade", options), ::testing::IsEmpty());
}

TEST(Parade, FourMarchersSpreadEvenlyBetween500And1260)
{
    const QSize size(1440, 900);
    const double zoom = 1 + 0.035 * inOut(span(3, 0, 6.6));
    const QImage frame = renderScene("parade", size, 3, marchers(4));
    const QList<double> homes = {500, 500 + 760.0 / 3, 500 + 2 * 760.0 / 3, 1260};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto patch = zq::testing::findColour(frame, kMarchers[i], 40);
        ASSERT_GT(patch.count, 1000);
        EXPECT_NEAR(zq::testing::pixelToStageX(QSizeF(size), zoom, patch.meanX + 0.5), homes[i], 8);
    }
}

TEST(Parade, OnlyTheFirstFourMarch)
{
    for (double t : {1.5, 3.0, 5.0}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(renderScene("parade", QSize(720, 450), t, marchers(5)), renderScene("parade", QSize(720, 450), t, marchers(4)));
    }
}

TEST(Parade, WithoutCharactersThereIsNoBannerAndNoMessage)
{
    SceneInputs none = marchers(0), blank = none;
    blank.title.clear();
    blank.detail.clear();
    for (double t : {0.0, 2.5, 3.0, 3.8, 5.0, 6.6})
        EXPECT_EQ(renderScene("parade", QSize(720, 450), t, none), renderScene("parade", QSize(720, 450), t, blank)) << t;
    EXPECT_NE(renderScene("parade", QSize(720, 450), 3.8, marchers(1)), renderScene("parade", QSize(720, 450), 3.8, none));
}

TEST(Parade, ContactSheets)
{
    ASSERT_TRUE(zq::testing::writeSheets("parade", {0, 1.5, 4.0}, true));
}
