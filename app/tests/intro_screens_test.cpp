// The first run: the name prompt after sign-up and the intro tour with its gate, tried as a new
// user would against the real local backend.

#include "friends_test_support.h"

#include "app/intro/views/intro_gate.h"
#include "app/intro/views/intro_tour.h"
#include "app/intro/views/name_prompt.h"
#include "app/intro/views/character_figure.h"
#include "app/tests/panel_sizes.h"
#include "zq_core/prefs.h"
#include "zq_testing/backend_fixture.h"

#include <QTest>

using namespace zq;
using namespace zq::testing;
using namespace zq::friendstest;

namespace {

// Walks through the first run in two parts, the name prompt and the intro tour. Each test sets up
// a Desk, which supplies the signed-in state, the window and the virtual time `ui`. The prompt
// follows that state and writes to the backend, so its results are awaited in real time. The tour
// sits in an IntroGate, which reads a stored preference to choose between the tour and its child,
// and it moves on only when the test advances `ui` or clicks.
class FirstRun : public BackendFixture {};

TEST_F(FirstRun, TheNamePromptSuggestsValidatesAndStoresTheChosenName)
{
    // The suggestion is made from the part before the @: "robin.lee" becomes "Robin lee", the dot
    // turned into a space and the first letter into a capital. The port only varies the domain.
    const QString email = QStringLiteral("robin.lee@x%1.test").arg(backend->port());
    const TestUser robin = backend->createUser(email);
    Desk desk(*backend);
    ASSERT_TRUE(desk.signIn(robin));
    ASSERT_TRUE(desk.state->needsName());
    auto *prompt = desk.place(new NamePrompt(*desk.state), QRect(0, 0, 900, 720));
    ScreenHarness shots(QStringLiteral("intro"), QStringLiteral("name_prompt"));
    QLineEdit *name = field(prompt, QStringLiteral("Your name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Robin lee"));
    EXPECT_TRUE(prompt->isVisible());

    // With the suggestion selected, the four blanks replace it; a name of nothing but blanks is
    // refused with the same message as one that is too long.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("    "));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(shows(prompt, QStringLiteral("Use a name of up to 32 characters.")));
    shots.shoot(&desk.window, QStringLiteral("error"));

    // The limit counts characters as the user sees them here, not QChars: a fox takes two UTF-16
    // units, so the 32 that remain are 64 units long.
    type(name, QStringLiteral("🦊").repeated(33));
    EXPECT_EQ(name->text(), QStringLiteral("🦊").repeated(32));
    type(name, QStringLiteral("  Robin 🌙  "));
    QTest::mouseClick(button(prompt, QStringLiteral("Save")), Qt::LeftButton);
    // Checked straight after the click, before any events are pumped, so the answer from the
    // backend can't have ended the saving yet.
    EXPECT_TRUE(prompt->saving());
    EXPECT_FALSE(button(prompt, QStringLiteral("Later"))->isEnabled());
    shots.shoot(&desk.window, QStringLiteral("saving"));
    ASSERT_TRUE(until([&] { return !prompt->saving(); }));
    EXPECT_FALSE(prompt->isVisible());
    // Read back through the backend instead of the app's state, to see what was really stored: the
    // outer blanks are gone, the moon is kept.
    const QJsonObject stored = backend->relay(robin, "GET", QStringLiteral("v2/sync")).json.value(QStringLiteral("profile")).toObject();
    EXPECT_EQ(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Robin 🌙"));
    EXPECT_TRUE(stored.value(QStringLiteral("nameChosen")).toBool());
}

// On the smallest panel the grip allows, and on the first one, each card shows whole with the
// controls that take it forward.
TEST_F(FirstRun, TheNamePromptAndTheTourAreWholeWithTheirButtonsAtEveryPanelSize)
{
    // One account serves all sizes. The prompt is never saved here, so the name stays unchosen and
    // the prompt shows again on each new Desk.
    const TestUser robin = backend->createUser();
    for (const PanelSize &at : panelSizes()) {
        SCOPED_TRACE(at.name);
        const QString size = QString::fromLatin1(at.name);
        Desk desk(*backend);
        desk.window.resize(at.content);
        ASSERT_TRUE(desk.signIn(robin));
        auto *prompt = desk.place(new NamePrompt(*desk.state), QRect(QPoint(0, 0), at.content));
        EXPECT_TRUE(shownWhole(field(prompt, QStringLiteral("Your name")), &desk.window));
        for (const QString &name : {QStringLiteral("Save"), QStringLiteral("Later")}) {
            EXPECT_TRUE(shownWhole(button(prompt, name), &desk.window)) << name.toStdString();
        }
        ScreenHarness(QStringLiteral("intro"), QStringLiteral("name_prompt")).shoot(&desk.window, size);
        delete prompt;

        // New and empty for each size; a preference kept from an earlier round could make the gate
        // skip the tour.
        MemoryPrefs prefs;
        auto *gate = desk.place(new IntroGate(new QLabel(QStringLiteral("Home")), prefs, desk.ui, desk.motion()),
                                QRect(QPoint(0, 0), at.content));
        // Advancing by nothing still runs what is due at once, and the gate needs that to finish
        // reading its preference; before it there is no tour.
        desk.ui.advance(0);
        ScreenHarness::settle(&desk.window);
        IntroTour *tour = gate->tour();
        ASSERT_TRUE(tour);
        for (int page = 1; page <= 7; ++page) {
            // Just past the time a page's dot takes to fill, so the page is judged with its
            // animation finished.
            desk.ui.advance(IntroTour::kDotSeconds + 0.05);
            ScreenHarness::settle(&desk.window);
            const QString forward = page < 7 ? QStringLiteral("Next") : QStringLiteral("Start");
            EXPECT_TRUE(shownWhole(button(tour, forward), &desk.window)) << page;
            if (page > 1) {
                EXPECT_TRUE(shownWhole(button(tour, QStringLiteral("Back")), &desk.window)) << page;
            }
            if (page < 7) {
                EXPECT_TRUE(shownWhole(button(tour, QStringLiteral("Skip intro")), &desk.window)) << page;
            }
            if (page == 1 || page == 7)
                ScreenHarness(QStringLiteral("intro"), QStringLiteral("intro_tour"))
                    .shoot(&desk.window, QStringLiteral("page_%1_%2").arg(page).arg(size));
            if (page < 7)
                QTest::mouseClick(button(tour, forward), Qt::LeftButton);
        }
        // Goes before `prefs`, which it was given and which is destroyed ahead of the Desk and its
        // window.
        delete gate;
    }
}

// The same prompt object stays through the sign-out and the second sign-in, so it must show itself
// again by following the state.
TEST_F(FirstRun, LaterHidesThePromptUntilTheNextSignIn)
{
    const TestUser robin = backend->createUser();
    Desk desk(*backend);
    ASSERT_TRUE(desk.signIn(robin));
    auto *prompt = desk.place(new NamePrompt(*desk.state), QRect(0, 0, 900, 720));
    EXPECT_TRUE(prompt->isVisible());
    QTest::mouseClick(button(prompt, QStringLiteral("Later")), Qt::LeftButton);
    EXPECT_FALSE(prompt->isVisible());
    runTask(desk.state->signOut());
    ASSERT_TRUE(desk.signIn(robin));
    EXPECT_TRUE(prompt->isVisible());
}

TEST_F(FirstRun, TheTourShowsOnceAcrossARestartAndReplaysWithoutTouchingThePreference)
{
    Desk desk(*backend);
    MemoryPrefs prefs;
    auto *home = new QLabel(QStringLiteral("Home"));
    home->setAccessibleName(QStringLiteral("Home"));
    auto *gate = desk.place(new IntroGate(home, prefs, desk.ui, desk.motion()), QRect(0, 0, 900, 720));
    EXPECT_FALSE(gate->tour());
    EXPECT_FALSE(home->isVisibleTo(&desk.window)) << "nothing while the preference is read";
    desk.ui.advance(0);
    ScreenHarness::settle(&desk.window);
    IntroTour *tour = gate->tour();
    ASSERT_TRUE(tour);
    EXPECT_FALSE(home->isVisibleTo(&desk.window));
    EXPECT_FALSE(button(tour, QStringLiteral("Back")));
    ScreenHarness shots(QStringLiteral("intro"), QStringLiteral("intro_tour"));
    QString previousGesture;
    for (int page = 1; page <= 7; ++page) {
        // page() counts from 0 while the loop counts from 1. The check also shows that a full dot
        // does not turn the page: only the click on "Next" did.
        EXPECT_EQ(tour->page(), page - 1);
        ASSERT_TRUE(tour->figure());
        // Each page makes its own character with the page's gesture.
        EXPECT_NE(tour->figure()->character().config().gesture, previousGesture);
        previousGesture = tour->figure()->character().config().gesture;
        desk.ui.advance(IntroTour::kDotSeconds + 0.05);
        EXPECT_EQ(tour->dotProgress(), 1.0);
        ScreenHarness::settle(&desk.window);
        shots.shoot(&desk.window, QStringLiteral("page_%1").arg(page));
        if (page < 7) {
            QTest::mouseClick(button(tour, QStringLiteral("Next")), Qt::LeftButton);
            EXPECT_LT(tour->dotProgress(), 1.0);
            EXPECT_TRUE(button(tour, QStringLiteral("Back")));
        }
    }
    EXPECT_TRUE(shows(tour, QStringLiteral("Quiet when you need it")));
    QTest::mouseClick(button(tour, QStringLiteral("Back")), Qt::LeftButton);
    // The last page is page() 6, so one step back gives 5.
    EXPECT_EQ(tour->page(), 5);
    QTest::mouseClick(button(tour, QStringLiteral("Next")), Qt::LeftButton);
    QTest::mouseClick(button(tour, QStringLiteral("Start")), Qt::LeftButton);
    ScreenHarness::settle(&desk.window);
    EXPECT_FALSE(gate->tour());
    EXPECT_TRUE(home->isVisibleTo(&desk.window));
    EXPECT_TRUE(prefs.boolean(IntroGateModel::seenKey()));
    delete gate;

    // The next start goes straight to the child.
    auto *again = desk.place(new IntroGate(new QLabel(QStringLiteral("Home")), prefs, desk.ui, desk.motion()),
                             QRect(0, 0, 900, 720));
    desk.ui.advance(0);
    EXPECT_FALSE(again->tour());
    EXPECT_TRUE(again->child()->isVisibleTo(&desk.window));

    // A replay from the About page shows the tour whatever is stored and stores nothing.
    prefs.remove(IntroGateModel::seenKey());
    // The task stays open while the tour is on view, so it is kept here and only run to its end
    // after "Skip intro" has closed the tour.
    auto replay = replayIntro(again, desk.ui, desk.motion());
    ScreenHarness::settle(&desk.window);
    IntroTour *replayed = nullptr;
    for (IntroTour *candidate : desk.window.findChildren<IntroTour *>()) {
        if (candidate->isVisibleTo(&desk.window))
            replayed = candidate;
    }
    ASSERT_TRUE(replayed);
    EXPECT_EQ(replayed->page(), 0);
    QTest::mouseClick(button(replayed, QStringLiteral("Skip intro")), Qt::LeftButton);
    runTask(std::move(replay));
    EXPECT_FALSE(prefs.contains(IntroGateModel::seenKey()));
}

} // namespace
