// The character designer: its state without a display (undo, presets, surprise, save), then the
// view offscreen (labels, swatches, tiles, the two layouts) with pictures of each tab and state.

#include "app/studio/character_design.h"
#include "app/studio/views/character_designer.h"
#include "app/studio/views/character_thumb.h"
#include "app/studio/views/colour_swatch.h"
#include "app/studio/views/design_tile.h"
#include "app/ui/controls/button.h"
#include "app/ui/theme.h"
#include "zq_api/deferred.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/character/drawn_character.h"
#include "zq_motion/character/wardrobe.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <random>

using namespace zq;
using zq::testing::ScreenHarness;
using zq::testing::runTask;

namespace {

using SaveResult = std::optional<QString>;

// Builds a save callback that finishes without waiting: an empty result means the save worked, a
// string is the error to show. `answer` runs at the moment of the call, so it may also throw. Only
// the pointer `seen` is kept, so the list it points to must outlive the design.
CharacterDesign::SaveLook answering(std::function<SaveResult()> answer, QList<CharacterLook> *seen = nullptr)
{
    return [answer, seen](CharacterLook look) -> QCoro::Task<SaveResult> {
        // The look is recorded before `answer` runs, so a call whose answer throws still leaves
        // its look in the list.
        if (seen)
            seen->append(look);
        co_return answer();
    };
}

// Gives a repeatable stream of numbers from 0 up to, but not including, 1. Two calls with the same
// seed give two separate streams that run alike.
CharacterDesign::Random seeded(unsigned seed)
{
    // The engine sits behind a shared pointer, so copies of the returned callable move one stream
    // forward and do not replay the same numbers.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

// A random source that answers from a list, then repeats its last answer.
CharacterDesign::Random scripted(QList<double> answers)
{
    // The list needs at least one answer, because the last one is read with first() and not taken.
    // With {0.0, 0.99} the draws are 0.0, 0.99, 0.99 and so on.
    auto left = std::make_shared<QList<double>>(std::move(answers));
    return [left] { return left->size() > 1 ? left->takeFirst() : left->first(); };
}

TEST(CharacterDesign, ChoosingTheSameOptionChangesNothing)
{
    CharacterDesign design(CharacterLook(QStringLiteral("human-2")), answering([] { return SaveResult(); }));
    // Reading the value from the look makes the later choice equal to the current one, whatever
    // hair colour this character has.
    const QString current = design.look()[QStringLiteral("hairColor")];
    int notified = 0;
    QObject::connect(&design, &CharacterDesign::changed, [&] { ++notified; });
    design.choose(QStringLiteral("hairColor"), current);
    EXPECT_TRUE(design.history().empty());
    EXPECT_FALSE(design.dirty());
    EXPECT_EQ(notified, 0);
}

// History holds the looks from before each change. 41 changes would need 41 entries, so the look
// the design started with drops out, and 40 undos end at the look after the first change.
TEST(CharacterDesign, TheUndoHistoryKeepsTheLastFortyLooks)
{
    CharacterDesign design(CharacterLook(QStringLiteral("human-0")), answering([] { return SaveResult(); }));
    const QStringList styles = CharacterLook::options(QStringLiteral("hairStyle"));
    const QStringList colours = CharacterLook::options(QStringLiteral("topColor"));
    ASSERT_GE(colours.size(), 3);
    // Entry 0 is the look after the first change, which is the oldest look the history can still
    // reach at the end.
    QList<CharacterLook> after;
    // 41 changes, each different from the one before.
    for (int change = 0; change < 41; ++change) {
        // Steps to the next colour and wraps at the end: with three colours, index 2 leads to (2 +
        // 1) % 3 = 0. With at least three options the next colour differs from the current one, so
        // no change is ignored.
        const QString colour = colours[(colours.indexOf(design.look()[QStringLiteral("topColor")]) + 1) % colours.size()];
        design.choose(QStringLiteral("topColor"), colour);
        after.append(design.look());
    }
    EXPECT_EQ(design.history().size(), 40u);
    for (int undo = 0; undo < 40; ++undo)
        design.undo();
    EXPECT_TRUE(design.history().empty());
    EXPECT_EQ(design.look(), after.first()) << "back to the look after the first change, not the start";
    // One undo more than the history holds must leave the look as it is.
    design.undo();
    EXPECT_EQ(design.look(), after.first());
}

TEST(CharacterDesign, APresetWithTheSameTraitsDoesNothing)
{
    // The same traits under another name: only the traits count.
    const CharacterLook start(QStringLiteral("human-3"));
    // Character human-5 wearing the traits of human-3, so the look and `start` differ in name
    // only.
    CharacterDesign design(CharacterLook(QStringLiteral("human-5"), PaintStyle::plain, start.choices()),
                           answering([] { return SaveResult(); }));
    design.set(start);
    EXPECT_TRUE(design.history().empty());
    // The character name also stays, so the ignored preset was not taken over in part.
    EXPECT_EQ(design.look().character(), QStringLiteral("human-5"));
    // A preset with other traits does make one history entry, which shows that the empty history
    // above came from the equal traits.
    design.set(CharacterLook(QStringLiteral("human-0")));
    EXPECT_EQ(design.history().size(), 1u);
    EXPECT_TRUE(design.dirty());
}

// Two designs from the same run are compared, not a recorded look: the standard fixes the numbers
// of mt19937 but leaves the method of uniform_real_distribution to the library, so exact looks may
// differ between platforms.
TEST(CharacterDesign, SurpriseIsRepeatableForASeedAndKeepsCharacterAndStyle)
{
    const CharacterLook start(QStringLiteral("human-4"), PaintStyle::stitched);
    CharacterDesign one(start, answering([] { return SaveResult(); }), seeded(2024));
    // A second call to seeded() gives this design its own engine, so the draws of the first do not
    // use up numbers here.
    CharacterDesign two(start, answering([] { return SaveResult(); }), seeded(2024));
    one.surprise();
    two.surprise();
    EXPECT_EQ(one.look(), two.look());
    EXPECT_EQ(one.look().character(), QStringLiteral("human-4"));
    EXPECT_EQ(one.look().style(), PaintStyle::stitched);
    // A surprise also sets the gesture and counts up the replay number, which stands at 1 after a
    // single round.
    EXPECT_EQ(one.gesture(), QStringLiteral("cheer"));
    EXPECT_EQ(one.replay(), 1);
    // Every value is one the designer offers.
    for (const auto &[trait, value] : one.look().choices())
        EXPECT_TRUE(CharacterLook::options(trait).contains(value)) << trait.toStdString() << " " << value.toStdString();
    // Different seeds give different looks over a few rounds.
    CharacterDesign other(start, answering([] { return SaveResult(); }), seeded(7));
    other.surprise();
    other.surprise();
    EXPECT_NE(other.look(), one.look());
}

TEST(CharacterDesign, SurpriseDrawsNoneByChanceOrUniformly)
{
    const CharacterLook start(QStringLiteral("human-1"));
    struct Case {
        const char *name;
        // Handed out in the order in which surprise() asks for numbers. The long list puts 0.99 at
        // the twentieth and twenty-second draws, so adding or moving a draw in surprise() shifts
        // which decision gets those values.
        QList<double> draws;
        bool eyewearNone;
    };
    const QList<Case> cases = {
        // Every draw 0: the chances all say "None", and the uniform picks take the first option.
        {"below every chance", {0.0}, true},
        // Above every chance, a uniform draw of 0 still lands on "None", the first option.
        {"above the chance, uniform lands on None", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                                     0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.99, 0.0, 0.99, 0.0},
         true},
        // Near 1 everywhere: never "None" for the optional traits.
        {"near one", {0.999}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh design and a fresh script for each case, so the answers start again from the
        // first one.
        CharacterDesign design(start, answering([] { return SaveResult(); }), scripted(c.draws));
        design.surprise();
        EXPECT_EQ(design.look()[QStringLiteral("eyewear")] == QLatin1String("None"), c.eyewearNone);
    }
}

TEST(CharacterDesign, SavingMovesTheSavedLookAndClearsTheHistory)
{
    struct Case {
        const char *name;
        // The throwing case has to spell out its return type: a lambda that only throws would be
        // deduced to return void and would not fit this type.
        std::function<SaveResult()> answer;
        // The message the design should hold afterwards. For the thrown case it is the general
        // text, not the "disk" of the exception.
        SaveResult error;
    };
    const QList<Case> cases = {
        {"saved", [] { return SaveResult(); }, std::nullopt},
        {"refused", [] { return SaveResult(QStringLiteral("The relay said no.")); }, QStringLiteral("The relay said no.")},
        {"thrown", []() -> SaveResult { throw std::runtime_error("disk"); }, QStringLiteral("Could not save your look.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CharacterLook start(QStringLiteral("human-2"));
        QList<CharacterLook> seen;
        // `seen` is declared before the design and so outlives it, as the callback writes through
        // its address.
        CharacterDesign design(start, answering(c.answer, &seen));
        // This must differ from the hair style human-2 starts with, or the choice would be ignored
        // and there would be nothing to save.
        design.choose(QStringLiteral("hairStyle"), QStringLiteral("Tied up (bun/ponytail/braid)"));
        ASSERT_TRUE(design.dirty());
        runTask(design.save());
        // Stops the test here if the callback was not called exactly once, since the next line
        // reads the first entry.
        ASSERT_EQ(seen.size(), 1);
        EXPECT_EQ(seen[0][QStringLiteral("hairStyle")], QStringLiteral("Tied up (bun/ponytail/braid)"));
        EXPECT_FALSE(design.saving());
        EXPECT_EQ(design.error(), c.error);
        if (!c.error) {
            EXPECT_FALSE(design.dirty());
            EXPECT_TRUE(design.history().empty());
            EXPECT_EQ(design.gesture(), QStringLiteral("loveyou"));
        } else {
            EXPECT_TRUE(design.dirty());
            // After a failed save the last saved look is still the starting one and the edit can
            // still be undone, so the user loses nothing and can try again.
            EXPECT_EQ(design.saved(), start);
            EXPECT_EQ(design.history().size(), 1u);
            // The next change clears the message.
            design.choose(QStringLiteral("hairColor"), CharacterLook::options(QStringLiteral("hairColor")).last());
            EXPECT_FALSE(design.error());
        }
    }
}

TEST(CharacterDesign, ANewStartingLookIsTakenOnlyWhileNothingIsEdited)
{
    CharacterDesign design(CharacterLook(QStringLiteral("human-0")), answering([] { return SaveResult(); }));
    // With nothing edited, the new start replaces the shown look and also counts as the saved one,
    // so the design is not dirty.
    design.setStart(CharacterLook(QStringLiteral("human-2")));
    EXPECT_EQ(design.look(), CharacterLook(QStringLiteral("human-2")));
    EXPECT_FALSE(design.dirty());
    design.choose(QStringLiteral("shoes"), CharacterLook::options(QStringLiteral("shoes")).last());
    const CharacterLook edited = design.look();
    // With an edit pending the new start is ignored, and the history entry for that edit stays.
    design.setStart(CharacterLook(QStringLiteral("human-4")));
    EXPECT_EQ(design.look(), edited);
    EXPECT_EQ(design.history().size(), 1u);
}

TEST(CharacterDesign, ShownNamesAndLabels)
{
    EXPECT_EQ(CharacterDesign::shownName(QStringLiteral("Tied up (bun/ponytail/braid)")), QStringLiteral("Top bun"));
    EXPECT_EQ(CharacterDesign::shownName(QStringLiteral("Fun colors")), QStringLiteral("Lavender"));
    EXPECT_EQ(CharacterDesign::shownName(QStringLiteral("Grey/white")), QStringLiteral("Grey"));
    // Every trait is in exactly one tab, and every tab's traits are real ones.
    QStringList all;
    for (const CharacterDesign::Group &group : CharacterDesign::groups())
        all += group.traits;
    // Comparing sorted lists catches all three mistakes: a trait in two tabs appears twice, a
    // forgotten one is absent, and an unknown one has no partner among the keys.
    QStringList sorted = all;
    sorted.sort();
    QStringList keys = CharacterLook::traitKeys();
    keys.sort();
    EXPECT_EQ(sorted, keys);
}

// ---- the view ------------------------------------------------------------------------------

class DesignerView : public ::testing::Test {
protected:
    // The motion services are built from the fixture's own clock, frame source and budget, so
    // animations move only when a test advances `time`. The fonts are fixed here, before a test
    // makes its designer.
    DesignerView() : motion{time, time, frames, budget} { ScreenHarness::useFixedFonts(); }

    // Creates a designer owned by its Qt parent. Without a given parent it goes into the fixture's
    // window, which is themed, shown and settled so that geometry can be read on return. With one,
    // sizing and showing are left to the caller.
    CharacterDesigner *make(int width, CharacterDesign::SaveLook save, QWidget *parent = nullptr)
    {
        auto *designer = new CharacterDesigner(CharacterLook(QStringLiteral("human-1")), std::move(save), motion, seeded(5),
                                               parent ? parent : &window);
        if (!parent) {
            // 24 pixels of margin on both sides make the 48: a designer 821 wide gets a window 869
            // wide.
            window.resize(width + 48, 1000);
            designer->setGeometry(24, 24, width, 950);
            theme().apply(&window);
            window.show();
            ScreenHarness::settle(&window);
        }
        return designer;
    }

    // The order of these members matters. `frames` and `budget` are built from `time`, so it comes
    // first. `window` comes last and is destroyed first, taking its designers with it while the
    // clock and motion services still exist.
    VirtualTime time;
    TimerFrameSource frames{time};
    MotionBudget budget{time};
    MotionServices motion;
    QWidget window;
};

TEST_F(DesignerView, ThePreviewStandsBesideTheChoicesAboveEightHundredTwenty)
{
    CharacterDesigner *designer = make(821, answering([] { return SaveResult(); }));
    EXPECT_TRUE(designer->wide());
    EXPECT_LT(designer->preview()->geometry().right(), designer->choices()->geometry().left());
    // The designer is resized directly, as no layout in the window sets its width. 820 is the
    // widest narrow layout and 821 the smallest wide one.
    designer->resize(820, 950);
    ScreenHarness::settle(&window);
    EXPECT_FALSE(designer->wide());
    EXPECT_LT(designer->preview()->geometry().bottom(), designer->choices()->geometry().top());
    // Growing back by one pixel shows that the layout switches in both directions, not only when
    // shrinking.
    designer->resize(821, 950);
    ScreenHarness::settle(&window);
    EXPECT_TRUE(designer->wide());
}

TEST_F(DesignerView, SwatchesCarryAReadableCheckAndTilesTheShownName)
{
    CharacterDesigner *designer = make(1000, answering([] { return SaveResult(); }));
    // Body: skin tone swatches.
    const QList<ColourSwatch *> skins = designer->swatchesOf(QStringLiteral("skinTone"));
    ASSERT_EQ(skins.size(), CharacterLook::options(QStringLiteral("skinTone")).size());
    for (ColourSwatch *swatch : skins) {
        // The rule for a readable check: above 0.5 luminance it is dark, otherwise white.
        const bool light = ColourSwatch::luminance(swatch->colour()) > 0.5;
        EXPECT_EQ(ColourSwatch::checkColourOn(swatch->colour()), light ? QColor(0x46, 0x3C, 0x48) : QColor(Qt::white));
    }
    const QColor veryFair = *Wardrobe::swatch(QStringLiteral("skinTone"), QStringLiteral("Very fair"));
    // Two fixed colours pin both sides of the rule, so it is tested even if the skin tones were
    // all light or all dark.
    EXPECT_EQ(ColourSwatch::checkColourOn(veryFair), QColor(0x46, 0x3C, 0x48));
    EXPECT_EQ(ColourSwatch::checkColourOn(QColor(0x20, 0x18, 0x10)), QColor(Qt::white));
    // Exactly one swatch and one tile per trait is selected.
    EXPECT_EQ(std::count_if(skins.begin(), skins.end(), [](ColourSwatch *s) { return s->selected(); }), 1);
    // Hair: "Top bun" shown, the stored value chosen.
    designer->design().setGroup(2);
    const QList<DesignTile *> styles = designer->tilesOf(QStringLiteral("hairStyle"));
    ASSERT_FALSE(styles.isEmpty());
    DesignTile *bun = nullptr;
    for (DesignTile *tile : styles) {
        if (tile->label() == QLatin1String("Top bun"))
            bun = tile;
    }
    ASSERT_NE(bun, nullptr);
    // The click goes through the real tile, so this covers the way from the shown name back to the
    // stored value.
    QTest::mouseClick(bun, Qt::LeftButton);
    EXPECT_EQ(designer->design().look()[QStringLiteral("hairStyle")], QStringLiteral("Tied up (bun/ponytail/braid)"));
    EXPECT_TRUE(bun->selected());
    // The border fades in over 150 ms of the injected clock.
    EXPECT_DOUBLE_EQ(bun->emphasis(), 0.0);
    // Half of the 150 ms gives about 0.5. The later 100 ms bring the total to 175 ms, past the
    // end, where the value must stop at exactly 1.
    time.advance(0.075);
    EXPECT_NEAR(bun->emphasis(), 0.5, 0.01);
    time.advance(0.1);
    EXPECT_DOUBLE_EQ(bun->emphasis(), 1.0);
    // The tooltip waits 400 ms of hovering.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(bun, &enter);
    // 390 ms is just short of the delay, and 20 ms more make 410 ms, just past it.
    time.advance(0.39);
    EXPECT_FALSE(bun->tooltipShown());
    time.advance(0.02);
    EXPECT_TRUE(bun->tooltipShown());
    QEvent leave(QEvent::Leave);
    // Leaving hides the tooltip at once, with no time advanced in between.
    QApplication::sendEvent(bun, &leave);
    EXPECT_FALSE(bun->tooltipShown());
}

TEST_F(DesignerView, ThumbnailsDrawAgainOnlyWhenTheirLookChanges)
{
    CharacterDesigner *designer = make(1000, answering([] { return SaveResult(); }));
    designer->design().setGroup(2);
    ScreenHarness::settle(&window);
    const QList<DesignTile *> styles = designer->tilesOf(QStringLiteral("hairStyle"));
    ASSERT_FALSE(styles.isEmpty());
    QList<int> before;
    for (DesignTile *tile : styles) {
        // repaint() paints immediately, unlike update(), so the counter is current when read. This
        // first pass also gets any outstanding drawing done before the baseline is taken.
        tile->thumb()->repaint();
        before.append(tile->thumb()->renders());
    }
    // A repaint alone does not draw the look again.
    for (DesignTile *tile : styles)
        tile->thumb()->repaint();
    for (int index = 0; index < styles.size(); ++index)
        EXPECT_EQ(styles[index]->thumb()->renders(), before[index]);
    // A new hair colour changes every hairstyle tile's look.
    const QStringList colours = CharacterLook::options(QStringLiteral("hairColor"));
    // The last colour must differ from the one human-1 starts with, as choosing the current value
    // changes nothing and no tile would draw again.
    designer->design().choose(QStringLiteral("hairColor"), colours.last());
    for (DesignTile *tile : styles)
        tile->thumb()->repaint();
    for (int index = 0; index < styles.size(); ++index)
        EXPECT_EQ(styles[index]->thumb()->renders(), before[index] + 1);
    // The presets do not show hair colour of the look: unchanged.
    for (DesignTile *preset : designer->presets())
        EXPECT_EQ(preset->thumb()->look(), CharacterLook(preset->accessibleName(), PaintStyle::plain));
}

TEST_F(DesignerView, TheSaveButtonTellsEachState)
{
    // The callback holds this by reference, so assigning to it between saves decides how the next
    // one ends. Empty means success.
    SaveResult answer;
    CharacterDesigner *designer = make(1000, [&answer](CharacterLook) -> QCoro::Task<SaveResult> { co_return answer; });
    Button *save = designer->saveButton();
    // An untouched look counts as saved, so there is nothing to save, undo or restart.
    EXPECT_EQ(save->label(), QStringLiteral("Saved ♡"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(designer->undoButton()->isEnabled());
    EXPECT_FALSE(designer->restartButton()->isEnabled());
    designer->design().surprise();
    EXPECT_EQ(save->label(), QStringLiteral("Save my look"));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(designer->undoButton()->isEnabled());
    EXPECT_TRUE(designer->restartButton()->isEnabled());
    EXPECT_EQ(designer->statusText(), QStringLiteral("Friends see your new look once you save."));

    answer = QStringLiteral("Could not save your look.");
    // A failed save must leave the button enabled with its normal label, so the user can try
    // again.
    runTask(designer->design().save());
    EXPECT_EQ(designer->statusText(), QStringLiteral("Could not save your look."));
    EXPECT_EQ(save->label(), QStringLiteral("Save my look"));
    EXPECT_TRUE(save->isEnabled());

    answer.reset();
    runTask(designer->design().save());
    EXPECT_EQ(save->label(), QStringLiteral("Saved ♡"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(designer->undoButton()->isEnabled());
    // The gesture is read from the drawn character and not from the design, which shows that the
    // change of state reached the preview.
    EXPECT_EQ(designer->character().config().gesture, QStringLiteral("loveyou"));
    EXPECT_TRUE(designer->statusText().isEmpty());
}

TEST_F(DesignerView, PicturesOfEveryTabAndState)
{
    ScreenHarness shots(QStringLiteral("studio"), QStringLiteral("designer"));
    SaveResult answer;
    // One width on each side of the layout switch, so both layouts are pictured.
    for (const int width : {821, 820}) {
        // A new holder for each width starts from an unedited design, and it deletes its designer
        // at the end of the round.
        QWidget holder;
        holder.resize(width + 48, 1200);
        theme().apply(&holder);
        auto *designer = new CharacterDesigner(
            CharacterLook(QStringLiteral("human-1")),
            [&answer](CharacterLook) -> QCoro::Task<SaveResult> { co_return answer; }, motion, seeded(11), &holder);
        designer->setGeometry(24, 24, width, 1150);
        holder.show();
        ScreenHarness::settle(&holder);
        const QString size = width > 820 ? QStringLiteral("wide") : QStringLiteral("narrow");
        for (int group = 0; group < CharacterDesign::groups().size(); ++group) {
            designer->design().setGroup(group);
            ScreenHarness::settle(&holder);
            // 200 ms are enough to finish the 150 ms border fade before the picture is taken.
            time.advance(0.2);
            shots.shoot(&holder, QStringLiteral("%1_%2").arg(size, CharacterDesign::groups()[group].label.toLower()));
        }
        // The pictures of the states below are taken on the first tab, whichever tab the loop
        // ended on.
        designer->design().setGroup(0);
        designer->design().surprise();
        time.advance(6);
        shots.shoot(&holder, QStringLiteral("%1_dirty").arg(size));
        answer = QStringLiteral("Could not save your look.");
        runTask(designer->design().save());
        time.advance(0.2);
        shots.shoot(&holder, QStringLiteral("%1_failed").arg(size));
        // The failed look is still unsaved, so the same design can be saved again. Clearing the
        // answer also lets the next width begin without an error.
        answer.reset();
        runTask(designer->design().save());
        time.advance(6);
        shots.shoot(&holder, QStringLiteral("%1_saved").arg(size));
    }
}

TEST_F(DesignerView, WhileSavingTheButtonSaysSo)
{
    // The lambda captures a copy, yet resolving this one ends its wait, so copies share one
    // result.
    Deferred<SaveResult> answer;
    // The waiting coroutine reads `answer` through the lambda object, so that object has to live
    // until the save has ended.
    CharacterDesigner *designer = make(1000, [answer](CharacterLook) -> QCoro::Task<SaveResult> {
        co_return co_await answer;
    });
    designer->design().surprise();
    // save() runs up to its first wait as soon as it is called, so the saving state can be checked
    // before the task is driven. The task is kept so that it can be finished below.
    auto saving = designer->design().save();
    EXPECT_TRUE(designer->design().saving());
    EXPECT_EQ(designer->saveButton()->label(), QStringLiteral("Saving…"));
    EXPECT_FALSE(designer->saveButton()->isEnabled());
    ScreenHarness(QStringLiteral("studio"), QStringLiteral("designer")).shoot(&window, QStringLiteral("wide_saving"));
    // Resolving with an empty result lets the save succeed. It must come before runTask(), which
    // would otherwise wait for an answer that nobody gives.
    answer.resolve(std::nullopt);
    runTask(std::move(saving), &time);
    EXPECT_EQ(designer->saveButton()->label(), QStringLiteral("Saved ♡"));
}

} // namespace
