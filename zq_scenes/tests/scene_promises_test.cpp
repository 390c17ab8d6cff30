/*
 * Checks scenePromiseFailures with one scene that must pass and five that each hide something and
 * must be reported. brokenPromisesOf puts a scene in the last table slot, runs the check with the
 * beat "burst" and restores the slot. Four of the broken scenes mark no such beat and are reported
 * for that as well, so the expected text only has to be among the failures.
 */
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/tests/scene_promises.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace zq;
using zq::testing::PromiseOptions;
using zq::testing::scenePromiseFailures;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(ScenePromises, TheNoteIsTheLongestAFriendCanSend)
{
    // Counts characters, not UTF-16 units: three of the emoji take two units each, so size() would
    // give 123.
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
            // The block ends the beat before the figure and the card are drawn, so only the
            // circle's pixels count as the beat's.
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
        // Drawn after the figure, the disc covers more than the 8 percent of the face that is
        // tolerated.
        kit::fill(shot.canvas, kit::circle(300, 620, 60), rgb(0xFFFFFF));
    });
}

void headOutOfTheWindow(const Shot &shot)
{
    // Standing at y 200, a figure of size 340 has its head above the window's top edge.
    backdropAndStage(shot, [&](Stage &) { kit::actor(shot.canvas, shot.avatar, 300, 200, 340); });
}

void burstBehindTheCard(const Shot &shot)
{
    backdropAndStage(shot, [&](Stage &stage) {
        {
            const BeatScope beat(shot.canvas, "burst");
            // The beat is drawn, but the card on the same centre then hides it, leaving less than
            // the required 60 percent of its pixels in sight.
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
    // By 3 s the fades from 1 to 1.5 s and from 1.5 to 2 s are over, so burst and card are at full
    // strength.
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
