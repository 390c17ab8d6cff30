#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/tests/scene_promises.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace zq;
using zq::testing::PromiseOptions;
using zq::testing::scenePromiseFailures;
using ::testing::Contains;
using ::testing::HasSubstr;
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
        {QStringLiteral("lanterns"), {"lanterns", 5.0}},
        {QStringLiteral("flowers"), {"wreath", 4.0}},
        {QStringLiteral("confetti"), {"confetti", 2.1}},
        {QStringLiteral("hearts"), {"bow", 3.0}},
        {QStringLiteral("stars"), {"shooting stars", 4.1}},
        {QStringLiteral("gift"), {"lid", 2.5}},
        {QStringLiteral("birthday"), {"candles", 4.5}},
        {QStringLiteral("rainbow"), {"rainbow", 1.8}},
        {QStringLiteral("plane"), {"stamp", 5.0}},
        // These beats end before the show does (a pop, a wave pulling back, a comet reaching the
        // card, popcorn landing, carriers flying off, stars fading): each is looked at in full swing.
        {QStringLiteral("bubbles"), {"pop", 3.2}},
        {QStringLiteral("picnic"), {"things", 4.0}},
        {QStringLiteral("beach"), {"wave", 2.5}},
        {QStringLiteral("space"), {"comet", 2.6}},
        {QStringLiteral("awards"), {"confetti", 4.0}},
        {QStringLiteral("movie"), {"popcorn", 4.9}},
        {QStringLiteral("window"), {"fairy lights", 4.0}},
        {QStringLiteral("tree"), {"crown", 4.8}},
        {QStringLiteral("butterflies"), {"carriers", 3.7}},
        {QStringLiteral("plush"), {"burst", 2.2}},
        {QStringLiteral("parade"), {"confetti", 4.0}},
        {QStringLiteral("rain"), {"umbrella", 4.0}},
        // The card fades in over the middle of the board once the stripes are done.
        {QStringLiteral("painting"), {"stripes", 3.0}},
        {QStringLiteral("puzzle"), {"stars", 3.8}},
        {QStringLiteral("fairground"), {"fireworks", 4.6}},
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

// The check itself: scenes that hide what they promise are caught.
namespace {

void backdropAndStage(const Shot &shot, const std::function<void(Stage &)> &draw)
{
    kit::backdrop(shot, {rgb(0x223344), rgb(0x445566)});
    Stage stage(shot, 1, 5);
    draw(stage);
    stage.end();
}

void keepsItsPromises(const Shot &shot)
{
    backdropAndStage(shot, [&](Stage &stage) {
        {
            const BeatScope beat(shot.canvas, "burst");
            kit::fill(shot.canvas, kit::circle(1200, 200, 80), rgb(0xFFD98A, span(stage.time, 1, 1.5)));
        }
        kit::actor(shot.canvas, shot.avatar, 300, 800, 340);
        kit::noteCard(shot, {760, 300}, rgb(0x333333), span(stage.time, 1, 1.5), 300, 800, span(stage.time, 1.5, 2));
    });
}

void coversItsWords(const Shot &shot)
{
    backdropAndStage(shot, [&](Stage &stage) {
        kit::noteCard(shot, {760, 300}, rgb(0x333333), span(stage.time, 1, 1.5), 300, 800, span(stage.time, 1.5, 2));
        kit::fill(shot.canvas, kit::circle(760, 300, 60), rgb(0xFFFFFF));
    });
}

void cutsItsWords(const Shot &shot)
{
    backdropAndStage(shot, [&](Stage &stage) { kit::words(shot, {760, 300}, rgb(0xFFFFFF), 60, 40, span(stage.time, 1, 2)); });
}

void hidesTheFace(const Shot &shot)
{
    backdropAndStage(shot, [&](Stage &) {
        kit::actor(shot.canvas, shot.avatar, 300, 800, 340);
        kit::fill(shot.canvas, kit::circle(300, 620, 60), rgb(0xFFFFFF));
    });
}

void headOutOfTheWindow(const Shot &shot)
{
    backdropAndStage(shot, [&](Stage &) { kit::actor(shot.canvas, shot.avatar, 300, 200, 340); });
}

void burstBehindTheCard(const Shot &shot)
{
    backdropAndStage(shot, [&](Stage &stage) {
        {
            const BeatScope beat(shot.canvas, "burst");
            kit::fill(shot.canvas, kit::circle(760, 300, 80), rgb(0xFFD98A, span(stage.time, 1, 1.5)));
        }
        kit::noteCard(shot, {760, 300}, rgb(0x333333), span(stage.time, 1, 1.5), 300, 800, span(stage.time, 1.5, 2));
    });
}

std::vector<std::string> brokenPromisesOf(SceneFunction scene)
{
    const std::string_view slot = cinemaSeconds.back().id;
    SceneFunction previous = setCinemaScene(slot, scene);
    PromiseOptions options;
    options.sizes = {QSize(720, 450), QSize(300, 200)};
    options.step = 1;
    options.beat = QStringLiteral("burst");
    options.beatAt = 3;
    const auto failures = scenePromiseFailures(QString::fromLatin1(slot.data(), qsizetype(slot.size())), options);
    setCinemaScene(slot, previous);
    return failures;
}

} // namespace

TEST(ScenePromisesCheck, PassesASceneThatKeepsThem)
{
    EXPECT_THAT(brokenPromisesOf(keepsItsPromises), IsEmpty());
}

TEST(ScenePromisesCheck, CatchesBrokenPromises)
{
    struct Case {
        SceneFunction scene;
        const char *failure;
    };
    const Case cases[] = {
        {coversItsWords, "pixels of the message's text are drawn over"},
        {cutsItsWords, "the message is cut"},
        {hidesTheFace, "pixels of the sender's face are drawn over"},
        {headOutOfTheWindow, "the sender reaches out of the window"},
        {burstBehindTheCard, "the beat \"burst\" shows"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(brokenPromisesOf(c.scene), Contains(HasSubstr(c.failure))) << c.failure;
}
