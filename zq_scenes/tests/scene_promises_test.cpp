#include "zq_scenes/tests/scene_promises.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using namespace zq;
using zq::testing::PromiseOptions;
using zq::testing::scenePromiseFailures;
using ::testing::IsEmpty;

namespace {

// Each scene's beat, the time it shows, and where the sender is on stage when that is not from a
// third of the show to its end.
PromiseOptions promisesOf(const QString &id)
{
    struct Beat {
        const char *name;
        double at;
        double onStageFrom = -1;
        double onStageTo = 1e9;
    };
    static const std::map<QString, Beat> beats = {
        {QStringLiteral("fairground"), {"fireworks", 4.6}},
        {QStringLiteral("gift"), {"lid", 2.5}},
    };
    PromiseOptions options;
    if (const auto it = beats.find(id); it != beats.end()) {
        options.beat = QString::fromLatin1(it->second.name);
        options.beatAt = it->second.at;
        options.onStageFrom = it->second.onStageFrom;
        options.onStageTo = it->second.onStageTo;
    }
    return options;
}

} // namespace

// The longest note a friend can send is whole, never drawn over, and the sender is seen.
class ScenePromises : public ::testing::TestWithParam<QString> {};

TEST_P(ScenePromises, Kept)
{
    EXPECT_THAT(scenePromiseFailures(GetParam(), promisesOf(GetParam())), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(RegisteredScenes, ScenePromises, ::testing::ValuesIn(registeredCinemaScenes()),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

TEST(ScenePromises, TheNoteIsTheLongestAFriendCanSend)
{
    EXPECT_EQ(kit::runeCount(zq::testing::longestNote()), 120);
}
