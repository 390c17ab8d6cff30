/*
 * Drives the companion controller against a recording window and a virtual clock, so that
 * placement, clicks, polling and hiding can be checked without a real desktop. The window writes
 * its calls down as short texts, and a test takes them, which also empties the list, to compare
 * what was sent since the last look. The fixture connects the controller's hooks to plain fields
 * and runs init before the test begins. Window boxes and pointer positions given to the window are
 * in screen coordinates, while the controller's view, work area and content are measured from the
 * overlay's top left corner.
 */
#include "app/companion/companion_controller.h"
#include "app/shell/window_host.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// Records every call the controller makes of the window.
class RecordingHost final : public WindowHost {
public:
    void bringToFront() override { calls << QStringLiteral("front"); }
    void setWindowHooks(std::function<void()>, std::function<void()>) override {}
    void destroy() override {}
    void showNormal() override { calls << QStringLiteral("normal"); }
    Box showOverlay(const Box &box) override
    {
        calls << QStringLiteral("overlay ") + box.text();
        // Takes the box exactly as asked, so the controller finds its window in place until a test
        // changes the bounds by hand.
        bounds = box;
        return box;
    }
    void setOverlayBounds(const Box &box) override
    {
        calls << QStringLiteral("bounds ") + box.text();
        // A stuck window still records the request but does not move, which lets the watchdog test
        // count the attempts.
        if (!stuck)
            bounds = box;
    }
    void hide() override { calls << QStringLiteral("hide"); }
    void focus() override { calls << QStringLiteral("focus"); }
    // Empty until an overlay has been shown or a test sets it.
    std::optional<Box> currentBounds() const override { return bounds; }
    void setClickThrough(bool on, const QList<QRectF> &keep) override
    {
        QStringList rects;
        // The kept rectangles are joined with semicolons after the state, as in "through on 0,28
        // 100x100". With none to keep, the text ends after "on" or "off".
        for (const QRectF &r : keep)
            rects << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        calls << QStringLiteral("through ") + (on ? QStringLiteral("on") : QStringLiteral("off"))
                     + (rects.isEmpty() ? QString() : QStringLiteral(" ") + rects.join(QLatin1Char(';')));
    }
    Box screenFrame() const override { return frame; }
    Box screenArea() const override { return area; }
    std::optional<QPointF> cursor() const override
    {
        // Counted so that the polling test can measure how often the controller looks; the field
        // is mutable because this method is const.
        ++cursorReads;
        return pointer;
    }
    std::function<void()> watchPointerMoves(std::function<void()> moved) override
    {
        // An empty function tells the controller that the window has no pointer events, and it
        // then has to poll the cursor.
        if (!pointerEvents)
            return {};
        ++watching;
        onMove = std::move(moved);
        // Calling the returned function ends the watch, so the count is back at 0 once each watch
        // has been stopped. It captures this, so the host has to live as long as anyone who may
        // call it.
        return [this] {
            --watching;
            onMove = nullptr;
        };
    }
    void onScreenChanged(std::function<void()> changed) override { screenChanged = std::move(changed); }
    QCoro::Task<bool> sharingNow() override
    {
        ++sharingAsked;
        co_return sharingAnswer;
    }
    QCoro::Task<bool> excludeFromCapture(bool on) override
    {
        // The flag is written as a number, so the log reads "exclude 1" or "exclude 0".
        calls << QStringLiteral("exclude %1").arg(on);
        // Asking to be left out succeeds only where canExclude is set; asking to be shown again is
        // always answered with true.
        _excluded = on && canExclude;
        co_return on ? canExclude : true;
    }
    bool excluded() const override { return _excluded; }

    // Hands over the calls and starts a new list, so each comparison covers only what happened
    // since the one before. A test calls it without comparing to discard the calls of its setup.
    QStringList take()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }

    QStringList calls;
    // A screen of 1440x900 with 25 kept at the top: 25 + 875 = 900 leaves no gap for a dock.
    Box frame{0, 0, 1440, 900};
    Box area{0, 25, 1440, 875};
    std::optional<Box> bounds;
    bool stuck = false;
    std::optional<QPointF> pointer;
    mutable int cursorReads = 0;
    bool pointerEvents = true;
    int watching = 0;
    std::function<void()> onMove;
    std::function<void()> screenChanged;
    bool canExclude = false;
    bool sharingAnswer = false;
    int sharingAsked = 0;

private:
    bool _excluded = false;
};

struct Fixture {
    // The clock and the host come before the controller, which is given both and so must be
    // destroyed before them.
    VirtualTime time;
    RecordingHost host;
    CompanionController controller{&host, time};
    QStringList log;
    int wakes = 0;
    // What takes clicks, in overlay coordinates. The hit test and the interactive region both read
    // this list, so the two answers agree whenever a test changes it.
    QList<QRectF> content;

    Fixture()
    {
        controller.log = [this](const QString &line) { log << line; };
        controller.wake = [this] { ++wakes; };
        controller.hitTest = [this](QPointF p) {
            for (const QRectF &r : content)
                if (r.contains(p))
                    return true;
            return false;
        };
        controller.interactiveRegion = [this] { return content; };
        runTask(controller.init(), &time);
    }
    // Brings the controller to the overlay the way the app gets there: a close request only leads
    // to floating mode while the tray is up, so the tray has to be set first.
    void overlay(bool fullScreen = false)
    {
        controller.setTrayUp(true);
        runTask(controller.closeRequested(), &time);
        controller.apply(DesiredWindow::overlay(fullScreen));
    }
};

TEST(CompanionController, DesiredWindowTakesTheFirstRuleThatMatches)
{
    struct Case {
        const char *what;
        bool panelOpen;
        int companions;
        bool captureHides;
        CompanionMode mode;
        bool other;
        bool spark;
        DesiredWindow expected;
    };
    const auto floating = CompanionMode::floating;
    // The rows follow the order of the rules, and several also set inputs that a later rule would
    // act on. The first has everything switched on and still expects the normal window; the fourth
    // has two companions, other content and a spark, yet hides.
    const Case cases[] = {
        {"normal mode, whatever else", true, 3, true, CompanionMode::normal, true, true, DesiredWindow::normal()},
        {"the panel wins over capture hiding", true, 0, true, floating, false, false, DesiredWindow::overlay(false)},
        {"the panel with a spark fills", true, 0, false, floating, false, true, DesiredWindow::overlay(true)},
        {"capture hiding without the panel", false, 2, true, floating, true, true, DesiredWindow::hidden()},
        {"a spark", false, 0, false, floating, false, true, DesiredWindow::overlay(true)},
        {"companions", false, 1, false, floating, false, false, DesiredWindow::overlay(false)},
        {"other content", false, 0, false, floating, true, false, DesiredWindow::overlay(false)},
        {"nothing to show", false, 0, false, floating, false, false, DesiredWindow::hidden()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(desiredWindow(c.panelOpen, c.companions, c.captureHides, c.mode, c.other, c.spark), c.expected) << c.what;
    // The two overlay forms must compare as different, since applying the form already in use does
    // nothing and a change to full screen would be lost.
    EXPECT_NE(DesiredWindow::overlay(true), DesiredWindow::overlay(false));
    EXPECT_EQ(DesiredWindow::hidden().name(), QStringLiteral("DesiredHidden"));
}

TEST(CompanionController, TheTaskbarEdgeIsTheWidestGapBesideTheTopBar)
{
    const Box frame{0, 0, 1440, 900};
    struct Case {
        Box area;
        bool ignoreTop;
        DockEdge edge;
    };
    // In the first row the area ends at 25 + 800 = 825, leaving 75 at the bottom. The second and
    // third leave 80 at the left and at the right. With no gap, or with only the top one and that
    // ignored, the answer falls back to the bottom.
    const Case cases[] = {
        {{0, 25, 1440, 800}, true, DockEdge::bottom},
        {{80, 25, 1360, 875}, true, DockEdge::left},
        {{0, 25, 1360, 875}, true, DockEdge::right},
        {{0, 25, 1440, 875}, true, DockEdge::bottom}, // a hidden dock
        {{0, 60, 1440, 840}, false, DockEdge::top},
        {{0, 60, 1440, 840}, true, DockEdge::bottom},
    };
    for (const Case &c : cases)
        EXPECT_EQ(taskbarEdgeOf(frame, c.ignoreTop, c.area), c.edge) << c.area.text().toStdString();
}

TEST(CompanionController, TheOverlaySpansTheScreenBelowTheTopBarAndAnUnchangedFormDoesNothing)
{
    Fixture f;
    f.host.area = {80, 25, 1360, 875};
    f.overlay();
    // The overlay takes the full width of the screen, dock included, but starts at the top of the
    // work area, so it never covers the top bar.
    EXPECT_EQ(f.host.take(), (QStringList{QStringLiteral("overlay Box(0.0, 25.0, 1440.0 x 875.0)"),
                                          QStringLiteral("through on")}));
    // The same area seen from the overlay's corner: 80 in from the left for the dock, and 0 from
    // the top because the bar's 25 are already taken off.
    EXPECT_EQ(f.controller.workArea(), QRectF(80, 0, 1360, 875));
    EXPECT_EQ(f.controller.dockEdge(), DockEdge::left);
    EXPECT_EQ(f.log, QStringList{QStringLiteral("window: DesiredNormal -> DesiredOverlay")});
    EXPECT_EQ(f.host.watching, 1);

    // Applying the current form again sends nothing to the window and adds no line to the log.
    f.controller.apply(DesiredWindow::overlay(false));
    EXPECT_TRUE(f.host.take().isEmpty());
    EXPECT_EQ(f.log.size(), 1);

    // Full screen takes every click; back to the companions lets them through again.
    f.controller.apply(DesiredWindow::overlay(true));
    // Only the click-through changes between the two overlay forms; the window is not shown or
    // placed again.
    EXPECT_EQ(f.host.take(), QStringList{QStringLiteral("through off")});
    f.controller.apply(DesiredWindow::overlay(false));
    EXPECT_EQ(f.host.take(), QStringList{QStringLiteral("through on")});

    f.controller.apply(DesiredWindow::hidden());
    EXPECT_EQ(f.host.take(), QStringList{QStringLiteral("hide")});
    // A hidden window needs no pointer, so hiding it must also end the watch.
    EXPECT_EQ(f.host.watching, 0);
}

TEST(CompanionController, TheViewSnapsGrowsAtOnceAndShrinksLater)
{
    Fixture f;
    f.overlay();
    f.host.take();
    struct Case {
        const char *what;
        std::optional<QRectF> asked;
        std::optional<QRectF> view;
    };
    // The view snaps outward to steps of 32: from 33 to 95 becomes 32 to 96, and from 40 to 70
    // becomes 32 to 96. The second row asks for about 90 % of the overlay. The third lies beyond
    // its right edge at 1440, so nothing is left after clipping.
    const Case cases[] = {
        {"snapped outward", QRectF(33, 40, 62, 30), QRectF(32, 32, 64, 64)},
        {"80 % or more keeps the whole overlay", QRectF(0, 0, 1300, 875), std::nullopt},
        {"empty keeps the whole overlay", QRectF(2000, 0, 10, 10), std::nullopt},
    };
    for (const Case &c : cases) {
        f.controller.setView(c.asked);
        // Each row shrinks from the whole overlay, which happens only after the wait, so the clock
        // has to run before the view is read.
        f.time.advance(CompanionController::kShrinkSeconds);
        EXPECT_EQ(f.controller.view(), c.view) << c.what;
        // Growing needs no wait, so this puts the whole overlay back at once and the next row
        // starts from the same place.
        f.controller.setView(std::nullopt);
    }

    // Start small, then ask for a box to the right: the union now, the new box 1.5 s later.
    f.controller.setView(QRectF(0, 800, 64, 100));
    f.time.advance(2);
    // The box asked for reaches down to 900, but the overlay is 875 high, so only 75 of its 100
    // remain.
    ASSERT_EQ(f.controller.view(), QRectF(0, 800, 64, 75));
    f.controller.setView(QRectF(128, 800, 64, 100));
    EXPECT_EQ(f.controller.view(), QRectF(0, 800, 192, 75));
    f.time.advance(1.0);
    // A different smaller request restarts the wait; the same one repeated does not.
    f.controller.setView(QRectF(160, 800, 32, 100));
    f.time.advance(1.0);
    // The repeat comes 1 s into the wait of 1.5 s. At 1.4 s the old view still stands and at 1.6 s
    // the smaller one is in force; had the repeat restarted the wait, only 0.6 s would have passed
    // by then.
    f.controller.setView(QRectF(160, 800, 32, 100));
    f.time.advance(0.4);
    EXPECT_EQ(f.controller.view(), QRectF(0, 800, 192, 75));
    f.time.advance(0.2);
    EXPECT_EQ(f.controller.view(), QRectF(160, 800, 32, 75));
    // The window itself is placed in screen coordinates, so the overlay's top of 25 is added: 800
    // + 25 = 825.
    EXPECT_EQ(f.host.bounds, (Box{160, 825, 32, 75}));
}

TEST(CompanionController, ClickThroughIsSentOnChangeAndKeepsTheContentAndThePanel)
{
    Fixture f;
    f.content = {QRectF(100, 700, 140, 150)};
    f.overlay();
    EXPECT_EQ(f.host.take(), (QStringList{QStringLiteral("overlay Box(0.0, 25.0, 1440.0 x 875.0)"),
                                          QStringLiteral("through on 100,700 140x150")}));
    // Moves over empty desktop send nothing new.
    for (QPointF p : {QPointF(500, 500), QPointF(600, 300)}) {
        f.host.pointer = p;
        // Calls the function the controller handed over when it began to watch, which it did on
        // entering the overlay.
        f.host.onMove();
    }
    EXPECT_TRUE(f.host.take().isEmpty());
    EXPECT_EQ(f.wakes, 0);
    // Over the companion the window takes clicks, and idle motion wakes.
    f.host.pointer = QPointF(150, 780);
    f.host.onMove();
    EXPECT_EQ(f.host.take(), QStringList{QStringLiteral("through off")});
    EXPECT_EQ(f.wakes, 1);
    // The screen position less the overlay's top: 780 - 25 = 755, which lies within the content's
    // 700 to 850.
    EXPECT_EQ(f.controller.pointer(), QPointF(150, 755));

    // The panel takes clicks with no companion under the pointer, and joins the kept region.
    runTask(f.controller.openApp(), &f.time);
    // The pointer goes from the companion to the panel. The window takes clicks in both places, so
    // no new click-through call is expected for that move.
    f.controller.setPanelRect(QRectF(170, 47, 1100, 780));
    f.host.pointer = QPointF(700, 400);
    f.host.onMove();
    // Set without calling onMove, so only the regular check can notice it. On the overlay this is
    // (5, 5), outside both the companion and the panel, and clicks go through again.
    f.host.pointer = QPointF(5, 30);
    f.time.advance(1.0); // the one-second check sees a still pointer
    EXPECT_EQ(f.host.take(), (QStringList{QStringLiteral("focus"),
                                          QStringLiteral("through on 100,700 140x150;170,47 1100x780")}));

    // Content that moves under a still pointer is looked at again when the overlay says so.
    f.content = {QRectF(0, 0, 50, 50)};
    // The new content covers (5, 5), where the pointer already rests, so the answer changes
    // although the pointer did not move.
    f.controller.contentChanged();
    EXPECT_EQ(f.host.take(), QStringList{QStringLiteral("through off")});
}

TEST(CompanionController, WithoutPointerEventsTheControllerPollsFasterNearTheCompanions)
{
    Fixture f;
    f.host.pointerEvents = false;
    f.content = {QRectF(0, 700, 100, 100)};
    f.overlay();
    f.controller.setView(QRectF(0, 700, 100, 100));
    f.time.advance(2.0);
    // Snapped to steps of 32, the top goes from 700 up to 672 and the right edge from 100 out to
    // 128, while the bottom at 800 already fits.
    ASSERT_EQ(f.controller.view(), QRectF(0, 672, 128, 128));
    // The kept region follows the smaller window.
    EXPECT_EQ(f.host.take().last(), QStringLiteral("through on 0,28 100x100"));

    f.host.pointer = QPointF(1400, 100); // far from the companions: four looks a second
    f.host.cursorReads = 0;
    f.time.advance(1.0);
    // A range and not an exact count, because the second may begin anywhere between two looks.
    EXPECT_GE(f.host.cursorReads, 3);
    EXPECT_LE(f.host.cursorReads, 5);
    f.host.pointer = QPointF(150, 760); // near: twenty
    // At four looks a second the next may be 0.25 s away. This gives the slow poll time to notice
    // that the pointer is near before the fast looks are counted.
    f.time.advance(0.3);
    f.host.cursorReads = 0;
    f.time.advance(1.0);
    EXPECT_GE(f.host.cursorReads, 19);
    EXPECT_LE(f.host.cursorReads, 21);
    // On the overlay this is (40, 735), inside the companion. The pointer before it was near but
    // not over it, so the switch to taking clicks happens only here.
    f.host.pointer = QPointF(40, 760);
    f.time.advance(0.1);
    EXPECT_EQ(f.host.take(), QStringList{QStringLiteral("through off")});

    f.controller.apply(DesiredWindow::hidden());
    // Reset after hiding, so that a single look in the next five seconds would show that the poll
    // was still running.
    f.host.cursorReads = 0;
    f.time.advance(5);
    EXPECT_EQ(f.host.cursorReads, 0);
}

TEST(CompanionController, TheWatchdogPutsTheWindowBackAtMostThreeTimesInARow)
{
    Fixture f;
    f.overlay();
    f.host.stuck = true;
    // Too tall by 25, and stuck, so each attempt to put it back fails. The checks come once a
    // second, and in five seconds only the first three may try.
    f.host.bounds = Box{0, 25, 1440, 900};
    f.time.advance(5.0);
    const QString line = QStringLiteral("window drifted: wanted 0,25 1440x875, found 0,25 1440x900");
    EXPECT_EQ(f.log.count(line), 3);
    // Found in place again, the count starts over.
    f.host.bounds = Box{1, 26, 1441, 874};
    f.time.advance(1.0);
    f.host.bounds = Box{0, 25, 1440, 900};
    f.time.advance(1.0);
    // One more than before: after a check that found the window in place, a new drift is again
    // worth an attempt.
    EXPECT_EQ(f.log.count(line), 4);
}

TEST(CompanionController, ClosingAndOpeningFollowTheTray)
{
    Fixture f;
    // With no tray there would be nothing to bring the app back from, so the request is answered
    // with false and the mode stays normal.
    EXPECT_FALSE(runTask(f.controller.closeRequested(), &f.time));
    EXPECT_EQ(f.controller.mode(), CompanionMode::normal);
    // Without the tray the app opens as the ordinary window, brought to the front.
    runTask(f.controller.openApp(), &f.time);
    EXPECT_EQ(f.host.take(), QStringList{QStringLiteral("front")});

    f.controller.setTrayUp(true);
    EXPECT_TRUE(runTask(f.controller.closeRequested(), &f.time));
    EXPECT_EQ(f.controller.mode(), CompanionMode::floating);
    EXPECT_FALSE(f.controller.panelOpen());
    // Opening the app must close this again while it opens the panel, as the two checks after the
    // call expect.
    f.controller.setZorliOpen(true);
    runTask(f.controller.openApp(), &f.time);
    EXPECT_TRUE(f.controller.panelOpen());
    EXPECT_FALSE(f.controller.zorliOpen());
    f.controller.closePanel();
    // The second call finds the panel already closed and must add no second line to the log.
    f.controller.closePanel();
    EXPECT_EQ(f.log, (QStringList{QStringLiteral("panel: open"), QStringLiteral("panel: put away")}));

    // Keeping friends with the app off: the app opens as the ordinary window.
    f.controller.apply(DesiredWindow::overlay(false));
    // With this off, opening the app leaves floating mode altogether, and the window is made
    // normal again in place of showing the panel over the overlay.
    f.controller.setKeepFriendsWithApp(false);
    runTask(f.controller.openApp(), &f.time);
    EXPECT_EQ(f.controller.mode(), CompanionMode::normal);
    EXPECT_EQ(f.controller.current(), DesiredWindow::normal());
    EXPECT_TRUE(f.host.take().contains(QStringLiteral("normal")));
}

TEST(CompanionController, AWorkAreaChangeEntersTheOverlayAgain)
{
    Fixture f;
    f.overlay();
    f.controller.setView(QRectF(0, 700, 100, 100));
    f.host.take();
    f.host.frame = {0, 0, 1920, 1080};
    f.host.area = {0, 32, 1920, 1000};
    f.host.screenChanged();
    // From the new top at 32 down to the end of the screen: 1080 - 32 = 1048.
    EXPECT_EQ(f.host.take().first(), QStringLiteral("overlay Box(0.0, 32.0, 1920.0 x 1048.0)"));
    // The overlay is 1048 high but the work area only 1000; the 48 left over are at the bottom.
    EXPECT_EQ(f.controller.workArea(), QRectF(0, 0, 1920, 1000));
    EXPECT_EQ(f.controller.view(), std::nullopt);
    // Not while the window is ordinary.
    f.controller.toWindow();
    f.host.take();
    // The change is still reported in normal mode, but it must not turn the ordinary window back
    // into an overlay.
    f.host.screenChanged();
    EXPECT_FALSE(f.host.take().join(QLatin1Char(' ')).contains(QStringLiteral("overlay")));
}

TEST(CompanionController, WithoutCaptureExclusionTheSharedScreenIsPolled)
{
    Fixture f;
    // The host is first asked to leave the window out. It cannot, so the controller asks at once
    // whether the screen is shared and does not wait for the first poll.
    runTask(f.controller.keepOutOfCapturesNow(true), &f.time);
    EXPECT_EQ(f.host.sharingAsked, 1);
    EXPECT_FALSE(f.controller.captureHides());
    f.host.sharingAnswer = true;
    // Long enough for the poll to ask again and pick up the changed answer.
    f.time.advance(2.0);
    EXPECT_TRUE(f.controller.captureHides());
    // The same wish again changes nothing; dropping it stops the poll and forgets the sharing.
    runTask(f.controller.keepOutOfCapturesNow(true), &f.time);
    runTask(f.controller.keepOutOfCapturesNow(false), &f.time);
    EXPECT_FALSE(f.controller.sharing());
    const int asked = f.host.sharingAsked;
    f.time.advance(10.0);
    // Ten seconds without a question show that the poll has stopped, not merely that its answers
    // are ignored.
    EXPECT_EQ(f.host.sharingAsked, asked);
    // Two calls for three wishes: the repeated one never reached the host.
    EXPECT_EQ(f.host.take(), (QStringList{QStringLiteral("exclude 1"), QStringLiteral("exclude 0")}));

    // A host that can leave the window out is never polled.
    Fixture g;
    g.host.canExclude = true;
    runTask(g.controller.keepOutOfCapturesNow(true), &g.time);
    g.time.advance(10.0);
    // Not even the first question is asked, because leaving the window out succeeded and nothing
    // has to be hidden.
    EXPECT_EQ(g.host.sharingAsked, 0);
}

} // namespace
