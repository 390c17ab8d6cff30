/*
 * Runs small hand-made scenes through sceneContractFailures: a sound one that must pass, and six
 * that each break a rule and must be reported for it. The harness looks scenes up by id, so
 * failuresOf lends each one a slot in the scene table and then puts the old scene back. The
 * expected text only has to be among the failures, so a scene may break other rules too.
 */
#include "zq_scenes/tests/scene_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace zq;
using zq::testing::sceneContractFailures;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The harness itself: scenes that break the contract are caught.
namespace {

std::atomic<int> gFrames = 0;

// A whole, well-behaved frame: a backdrop, a stage, and the message written from 2 s on.
void decent(const Shot &shot)
{
    kit::backdrop(shot, {rgb(0x223344), rgb(0x445566)});
    Stage stage(shot, 1 + 0.02 * span(shot.time, 0, 6), 5);
    stage.layer([&] { kit::fill(shot.canvas, kit::hills(stage, 700, 60, 0.01, stage.time * stage.motion), rgb(0x335522)); }, 1);
    kit::words(shot, {720, 300}, rgb(0xFFFFFF), 900, 300, span(stage.time, 2, 3));
    stage.end();
}

void leavesASave(const Shot &shot)
{
    decent(shot);
    shot.canvas.save();
}

void leavesALayer(const Shot &shot)
{
    decent(shot);
    shot.canvas.beginLayer(0.5);
}

void seeThrough(const Shot &shot)
{
    // With no backdrop behind it, the star leaves the rest of the frame transparent.
    Stage stage(shot, 1, 5);
    kit::fill(shot.canvas, starPath(720, 450, 200), rgb(0xFFFFFF));
    kit::words(shot, {720, 300}, rgb(0xFFFFFF), 900, 300, span(stage.time, 2, 3));
    stage.end();
}

void restless(const Shot &shot)
{
    decent(shot);
    // The count before the increment decides: 0 gives blue, 1 gives red, so two draws of the same
    // moment differ.
    shot.canvas.painter().fillRect(QRectF(0, 0, 4, 4), (gFrames++ % 2) ? Qt::red : Qt::blue);
}

void talksEarly(const Shot &shot)
{
    kit::backdrop(shot, {rgb(0x223344), rgb(0x445566)});
    Stage stage(shot, 1, 5);
    // The reveal is a constant 1 instead of span(stage.time, 2, 3), so the words show from the
    // first frame.
    kit::words(shot, {720, 300}, rgb(0xFFFFFF), 900, 300, 1);
    stage.end();
}

void ignoresStillTime(const Shot &shot)
{
    kit::backdrop(shot, {rgb(0x223344), rgb(0x445566)});
    Stage stage(shot, 1, 5);
    // Follows shot.time, not stage.time, so the glow keeps moving under reduced motion: x is 720
    // at 0 s and 800 at 2 s.
    kit::glow(shot.canvas, rgb(0xFFFFFF), 720 + 40 * shot.time, 450, 40);
    kit::words(shot, {720, 300}, rgb(0xFFFFFF), 900, 300, span(stage.time, 2, 3));
    stage.end();
}

// Runs a scene through the harness in the slot of the table's last id.
std::vector<std::string> failuresOf(SceneFunction scene)
{
    const std::string_view slot = cinemaSeconds.back().id;
    SceneFunction previous = setCinemaScene(slot, scene);
    zq::testing::ContractOptions options;
    options.sizes = {QSize(360, 225), QSize(300, 300)};
    const auto failures = sceneContractFailures(QString::fromLatin1(slot.data(), qsizetype(slot.size())), options);
    // Without this, later tests in the same process would draw the broken scene.
    setCinemaScene(slot, previous);
    return failures;
}

} // namespace

TEST(SceneContractHarness, PassesAWellBehavedScene)
{
    EXPECT_THAT(failuresOf(decent), IsEmpty());
}

TEST(SceneContractHarness, CatchesBrokenScenes)
{
    struct Case {
        SceneFunction scene;
        const char *failure;
    };
    const Case cases[] = {
        {leavesASave, "Painter ended with"},
        {leavesALayer, "a layer was left open"},
        {seeThrough, "not every pixel is opaque"},
        {restless, "drawn twice, the pictures differ"},
        {talksEarly, "the message shows before its reveal"},
        {ignoresStillTime, "under reduced motion the still frame moves"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(failuresOf(c.scene), Contains(HasSubstr(c.failure))) << c.failure;
    // An unknown id must give a failure, since an empty list would read as a pass.
    EXPECT_THAT(sceneContractFailures(QStringLiteral("unknown")), Contains(HasSubstr("not a registered scene")));
}
