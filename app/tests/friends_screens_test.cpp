// The add-friend panel, the requests block, the circles, the friend actions and the reminder
// pop-ups, tried as a new user would against the real local backend; the friend is a second
// account named "Sam", driven through the backend's relay.

#include "friends_test_support.h"

#include "app/friends/views/add_friend_panel.h"
#include "app/friends/views/circle_bubble.h"
#include "app/friends/views/circle_chat.h"
#include "app/friends/views/circle_editor.h"
#include "app/friends/views/circles_section.h"
#include "app/friends/views/friend_actions.h"
#include "app/friends/views/requests_section.h"
#include "app/ui/controls/wrap_label.h"
#include "app/avatars/views/avatar_image.h"
#include "app/avatars/views/character_view.h"
#include "app/friends/views/person_badge.h"
#include "app/reminders/views/reminder_card.h"
#include "app/reminders/views/reminder_popups.h"
#include "app/services/central_state_of.h"
#include "app/services/reminder_center.h"
#include "zq_core/prefs.h"
#include "zq_testing/backend_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QUuid>

using namespace zq;
using namespace zq::testing;
using namespace zq::friendstest;

namespace {

// Drives the friends and reminder widgets with clicks and keys, then checks both what the window
// shows and what the backend holds. Each case registers its users, signs a Desk in as Robin,
// places a widget on the desk's state and lets other accounts act through backend->relay. Backend
// answers and syncs take real time and are waited for with until, while typing pauses, bubbles and
// snoozes run on desk.ui, which the test advances. ScreenHarness::settle comes before layout is
// read or rebuilt rows are clicked, and shoot takes a picture of the state just checked.
class FriendsScreens : public BackendFixture {};

// Asks the backend as that user, so the desk's own idea of the handle can be compared with a
// second source. If the field is missing the result is an empty string.
QString handleOf(LocalBackend &backend, const TestUser &user)
{
    return backend.relay(user, "GET", QStringLiteral("v2/handle")).json.value(QStringLiteral("handle")).toString();
}

// ASSERT_EQ returns from the function it stands in, so the helper has to be void. A failure ends
// the helper and is recorded, but the calling case goes on.
void setHandle(LocalBackend &backend, const TestUser &user, const QString &handle)
{
    ASSERT_EQ(backend.relay(user, "PUT", QStringLiteral("v2/handle"), {{QStringLiteral("handle"), handle}}).status, 200);
}

// Reads the requests from that user's own sync, which proves that a request arrived and not merely
// that the panel says so. A missing field gives an empty array, so its size is 0.
QJsonArray requestsOf(LocalBackend &backend, const TestUser &user)
{
    return backend.relay(user, "GET", QStringLiteral("v2/sync")).json.value(QStringLiteral("requests")).toArray();
}

TEST_F(FriendsScreens, TheAddFriendPanelSearchesOnceAfterTheLastKeyAndAddsHitsAsHandles)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Robin"));
    const TestUser sam = backend->createRegisteredUser(QStringLiteral("Sam"));
    const TestUser digits = backend->createRegisteredUser(QStringLiteral("Numbers"));
    const TestUser mailed = backend->createRegisteredUser(QStringLiteral("Mailed"));
    // Handles of the test's own, the same in every run so the pictures repeat, and with more digits
    // than the backend gives, so they never meet one it made.
    const QString unique = QStringLiteral("30517");
    // The handles are set before the desk signs in, so the first handle the desk learns for itself
    // is already the chosen one.
    setHandle(*backend, me, QStringLiteral("robin") + unique);
    setHandle(*backend, sam, QStringLiteral("samx") + unique);
    setHandle(*backend, digits, QStringLiteral("4242") + unique);
    Desk desk(*backend);
    ASSERT_TRUE(desk.signIn(me));
    ScreenHarness shots(QStringLiteral("friends"), QStringLiteral("add_friend_panel"));

    // The handle is on its way while the panel first shows.
    auto *panel = new AddFriendPanel(*desk.state, desk.ui, &desk.window);
    // The dots stand in for the handle until it is known. The buttons that need it stay disabled
    // so that no link without a handle can be copied.
    EXPECT_TRUE(shows(panel, QStringLiteral("…")));
    EXPECT_FALSE(button(panel, QStringLiteral("Copy link"))->isEnabled());
    EXPECT_FALSE(button(panel, QStringLiteral("Change"))->isEnabled());
    panel->setGeometry(40, 30, 420, 600);
    desk.window.show();
    shots.shoot(&desk.window, QStringLiteral("unknown_handle"));
    int searches = 0;
    // The real search is copied out before the counting one takes its place. The wrapper forwards
    // to that copy; if it called the model's find instead, it would call itself.
    auto people = panel->model().find;
    // The count goes up at the call, before any answer, so it measures how often a search is
    // started, whatever comes back.
    panel->model().find = [&searches, people](QString query) {
        ++searches;
        return people(std::move(query));
    };
    // The handle comes from the backend, so this waits in real time; advancing the desk's clock
    // would not be enough.
    ASSERT_TRUE(until([&] { return desk.state->handle().has_value(); }));
    const QString mine = *desk.state->handle();
    EXPECT_EQ(mine, handleOf(*backend, me));

    QTest::mouseClick(button(panel, QStringLiteral("Copy link")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Be my Vimbo Zorli friend 💌 https://") +
                                                        AppState::siteHost() + QStringLiteral("/?add=") + mine);
    EXPECT_EQ(desk.messenger->message(), QStringLiteral("Link copied. Send it to a friend."));
    QTest::mouseClick(button(panel, QStringLiteral("Copy")), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Add me on Vimbo Zorli: @") + mine +
                                                        QStringLiteral("  https://") + AppState::siteHost());
    EXPECT_EQ(desk.messenger->message(), QStringLiteral("Copied. Send it to a friend."));

    QLineEdit *search = field(panel, QStringLiteral("Search your friend's Vimbo ID"));
    ASSERT_TRUE(search);
    // Without the @ this is two letters, one short of what a search needs. The pause passes, no
    // search starts and the hint is shown instead.
    QTest::keyClicks(search, QStringLiteral("@sa"));
    desk.ui.advance(0.3);
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(shows(panel, QStringLiteral("Type at least 3 letters of their ID.")));
    shots.shoot(&desk.window, QStringLiteral("too_short"));

    search->clear();
    // Nine keys, 0.1 s apart, take 0.9 s in all. Each key starts the wait again, so no search goes
    // out in between, although the time since the first key is far longer than the pause.
    for (const QChar c : QStringLiteral("samx") + unique) {
        QTest::keyClick(search, c.toLatin1());
        desk.ui.advance(0.1);
    }
    EXPECT_EQ(searches, 0);
    // The loop ended 0.1 s after the last key, so another 0.2 s makes 0.3 s without typing, and
    // exactly one search starts.
    desk.ui.advance(0.2);
    EXPECT_EQ(searches, 1);
    ASSERT_TRUE(until([&] { return panel->model().results().size() == 1; }));
    ASSERT_TRUE(button(panel, QStringLiteral("Add")));
    QTest::mouseClick(button(panel, QStringLiteral("Add")), Qt::LeftButton);
    // The answer shows in the row itself. The message line, looked for next, is kept for the
    // second field and must not appear as well.
    ASSERT_TRUE(until([&] { return shows(panel, QStringLiteral("Sent ✓")); }));
    EXPECT_FALSE(find<QLabel>(panel, QStringLiteral("Message")));
    // The relay is asked too, so a row that said "Sent ✓" without a request behind it would fail.
    EXPECT_EQ(requestsOf(*backend, sam).size(), 1);

    // An all-digit handle from a hit goes out as a handle, not as an invite code.
    QTest::keyClicks(search, QString(), Qt::NoModifier);
    // Selecting everything makes the next keys replace the old query, so the field isn't empty in
    // between.
    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("4242") + unique);
    desk.ui.advance(0.3);
    // The search before this one also had one hit, so the count alone could be true while the old
    // row is still there. Waiting for searching to end makes sure the hit is the new one.
    ASSERT_TRUE(until([&] { return panel->model().results().size() == 1 && !panel->model().searching(); }));
    // The rows were just rebuilt; a click before they are laid out could miss the button.
    ScreenHarness::settle(&desk.window);
    QTest::mouseClick(button(panel, QStringLiteral("Add")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return shows(panel, QStringLiteral("Sent ✓")); }));
    EXPECT_EQ(requestsOf(*backend, digits).size(), 1);

    // Every trailing state: a friend, a request already out, one just sent and one still to add.
    backend->makeFriends(me, mailed);
    // With this handle and the next two, four people start with "sam": samx was asked above, samy
    // is now a friend, samw will be asked and samz is left alone. Searching for "sam" then brings
    // up each state a row can end in.
    setHandle(*backend, mailed, QStringLiteral("samy") + unique);
    // The name holds an emoji and markup, so the picture shows how a row draws them.
    const TestUser toSend = backend->createRegisteredUser(QStringLiteral("Sam Other 🌙 <b>bold</b>"));
    setHandle(*backend, toSend, QStringLiteral("samw") + unique);
    // Nine characters and forty more, well over the 32 that a title shows, to try a long name in a
    // narrow row.
    const TestUser toAdd = backend->createRegisteredUser(QStringLiteral("Samantha ") + QString(40, u'a'));
    setHandle(*backend, toAdd, QStringLiteral("samz") + unique);
    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("sam"));
    desk.ui.advance(0.3);
    ASSERT_TRUE(until([&] { return panel->model().results().size() == 4 && !panel->model().searching(); }));
    ScreenHarness::settle(&desk.window);
    QTest::mouseClick(button(panel, QStringLiteral("Add")), Qt::LeftButton); // the first, @samw
    // The state also has to be idle, so that the labels checked next and the picture come from a
    // finished request.
    ASSERT_TRUE(until([&] { return shows(panel, QStringLiteral("Sent ✓")) && !desk.state->busy(); }));
    ScreenHarness::settle(&desk.window);
    // The four rows are now a friend (samy), a request that was already out (samx), one just sent
    // (samw) and one still to add (samz). The request to samx read "Sent ✓" under its own search
    // and reads "Requested" under this one.
    EXPECT_TRUE(shows(panel, QStringLiteral("Friends")));
    EXPECT_TRUE(shows(panel, QStringLiteral("Requested")));
    EXPECT_TRUE(button(panel, QStringLiteral("Add")));
    // Each hit shows the person's own picture, made of the hit's id, name and avatar, not a letter.
    EXPECT_TRUE(panel->findChildren<PersonBadge *>().isEmpty());
    {
        // findChildren also returns pictures in hidden rows, so only those that would show within
        // the window are kept.
        QList<AvatarImage *> pictures;
        for (AvatarImage *picture : panel->findChildren<AvatarImage *>())
            if (picture->isVisibleTo(&desk.window))
                pictures.append(picture);
        // Fatal, because the loop uses one index for both lists. It relies on the pictures being
        // found in the order of the results.
        ASSERT_EQ(pictures.size(), panel->model().results().size());
        for (int i = 0; i < pictures.size(); ++i) {
            const PersonResult &hit = panel->model().results()[i];
            EXPECT_EQ(pictures[i]->profile().id(), hit.id());
            EXPECT_EQ(pictures[i]->profile().avatar(), hit.avatar());
            EXPECT_EQ(pictures[i]->size(), QSize(44, 44));
        }
    }
    shots.shoot(&desk.window, QStringLiteral("results"));

    // An e-mail address in the second field.
    const TestUser byMail = backend->createRegisteredUser(QStringLiteral("By Mail"));
    QLineEdit *other_ = field(panel, QStringLiteral("Or their email, invite code or friend link"));
    QTest::keyClicks(other_, byMail.email);
    // Return in the field sends, just as the button does in the next attempt.
    QTest::keyClick(other_, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return shows(panel, QStringLiteral("Friend request sent.")); }));
    // The field is emptied once the request is sent. After the failed attempt below it keeps its
    // text, so a mistyped address can be put right without typing it again.
    EXPECT_TRUE(other_->text().isEmpty());
    QTest::keyClicks(other_, QStringLiteral("nobody@nowhere.test"));
    QTest::mouseClick(button(panel, QStringLiteral("Add typed")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return shows(panel, QStringLiteral("No one with that email address uses Vimbo Zorli yet.")); }));
    EXPECT_EQ(other_->text(), QStringLiteral("nobody@nowhere.test"));
    shots.shoot(&desk.window, QStringLiteral("message"));

    // A Vimbo ID the relay refuses keeps the sheet open with the relay's words.
    QTest::mouseClick(button(panel, QStringLiteral("Change")), Qt::LeftButton);
    Sheet *sheet = openSheet(&desk.window);
    ASSERT_TRUE(sheet);
    QLineEdit *id = field(sheet, QStringLiteral("Your Vimbo ID"));
    ASSERT_TRUE(id);
    // The sheet starts with the present handle filled in, which is why the test selects all before
    // typing.
    EXPECT_EQ(id->text(), mine);
    id->selectAll();
    // Two letters after the @, below the minimum of three in the relay's answer, so the id is
    // certain to be refused.
    QTest::keyClicks(id, QStringLiteral("@no"));
    QTest::mouseClick(button(sheet, QStringLiteral("Save")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return shows(sheet, QStringLiteral("A Vimbo ID has 3 to 20 letters, numbers, dots or underscores.")); }));
    // The sheet must still be open after a refusal, as the error is shown in it and the next id is
    // typed into the same field.
    EXPECT_FALSE(sheet->finished());
    ScreenHarness(QStringLiteral("friends"), QStringLiteral("vimbo_id_dialog")).shoot(&desk.window, QStringLiteral("error"));
    id->selectAll();
    // At eleven characters with one underscore, this id is within the relay's rule.
    QTest::keyClicks(id, QStringLiteral("robin_") + unique);
    QTest::keyClick(id, Qt::Key_Return);
    ASSERT_TRUE(until([&] { return sheet == nullptr || openSheet(&desk.window) == nullptr; }));
    EXPECT_EQ(desk.state->handle(), QStringLiteral("robin_") + unique);
    // The panel has to follow the change by itself: it is the same panel that showed the old
    // handle, and nothing here rebuilds it.
    ASSERT_TRUE(until([&] { return shows(panel, QStringLiteral("@robin_") + unique); }));
}

TEST_F(FriendsScreens, RequestsAreAnsweredFromTheirRows)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Robin"));
    const TestUser sam = backend->createRegisteredUser(QStringLiteral("Sam"));
    const TestUser waiting = backend->createRegisteredUser(QStringLiteral("Wren"));
    Desk desk(*backend);
    ASSERT_TRUE(desk.signIn(me));
    // With no requests the block hides itself. It is not shown by the test, since the waits below
    // check that it appears with the first request and goes away after the last.
    auto *section = desk.place(new RequestsSection(*desk.state, &desk.window), QRect(30, 40, 280, 220), false);
    EXPECT_FALSE(section->isVisible());

    // Only an outgoing request: its header alone, at the top.
    runTask(desk.state->addFriend(waiting.email));
    // Checked before the wait, so a refused request fails here with its cause close by instead of
    // as a timeout.
    ASSERT_FALSE(desk.state->error());
    ASSERT_TRUE(until([&] { return section->isVisible(); }));
    ScreenHarness::settle(&desk.window);
    QLabel *waitingHeader = find<QLabel>(section, QStringLiteral("WAITING FOR AN ANSWER"));
    ASSERT_TRUE(waitingHeader);
    EXPECT_FALSE(find<QLabel>(section, QStringLiteral("FRIEND REQUESTS")));
    // The header sits 8 from the top. A gap meant to part it from incoming rows would push it
    // lower, and there are none yet.
    EXPECT_EQ(waitingHeader->mapTo(section, QPoint(0, 0)).y(), 8);
    ScreenHarness(QStringLiteral("friends"), QStringLiteral("requests")).shoot(section, QStringLiteral("outgoing_only"));

    // Sam asks; the sync brings it in.
    ASSERT_EQ(backend->relay(sam, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), me.email}}).status, 200);
    ASSERT_TRUE(until([&] { return find<QLabel>(section, QStringLiteral("FRIEND REQUESTS")) != nullptr; }));
    ScreenHarness::settle(&desk.window);
    EXPECT_TRUE(shows(section, QStringLiteral("Sam")));
    EXPECT_TRUE(shows(section, QStringLiteral("wants to be friends")));
    // Sam and Wren as themselves, at 32.
    EXPECT_TRUE(section->findChildren<PersonBadge *>().isEmpty());
    {
        // The pictures are collected as a set of people, whatever their rows' order: both lists
        // are sorted before they are compared, and the ids are upper-cased so that letter case
        // can't tell them apart.
        QStringList ids;
        for (AvatarImage *picture : section->findChildren<AvatarImage *>()) {
            // Pictures that are out of sight are skipped, or a row on its way out could be counted
            // as a person still shown.
            if (!picture->isVisibleTo(&desk.window))
                continue;
            ids.append(picture->profile().id().toUpper());
            EXPECT_EQ(picture->size(), QSize(32, 32));
        }
        ids.sort();
        QStringList expected{sam.id.toUpper(), waiting.id.toUpper()};
        expected.sort();
        EXPECT_EQ(ids, expected);
    }
    ScreenHarness(QStringLiteral("friends"), QStringLiteral("requests")).shoot(section, QStringLiteral("both_kinds"));

    QTest::mouseClick(button(section, QStringLiteral("Accept")), Qt::LeftButton);
    // The notice and the vanishing row are waited for one after the other, as they need not come
    // in the same turn of the event loop.
    ASSERT_TRUE(until([&] { return desk.state->notice() == QStringLiteral("You and Sam are friends now ♡"); }));
    ASSERT_TRUE(until([&] { return !shows(section, QStringLiteral("Sam")); }));
    // Accepting has to make Sam a known person as well, not just remove the request.
    EXPECT_TRUE(desk.state->personById(sam.id));

    ScreenHarness::settle(&desk.window); // the rebuilt rows show once the window has settled
    // With Sam's request answered, Wren's is the one row left, so this Cancel can only be for that
    // request.
    QTest::mouseClick(button(section, QStringLiteral("Cancel")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return desk.state->notice() == QStringLiteral("Request cancelled."); }));
    ASSERT_TRUE(until([&] { return !section->isVisible(); }));
}

TEST_F(FriendsScreens, ACircleIsMadeWithSamAndTalkedIn)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Robin"));
    const TestUser sam = backend->createRegisteredUser(QStringLiteral("Sam"));
    // The friendship is made before the sign-in, so Sam is there to be ticked when the editor
    // opens.
    backend->makeFriends(me, sam);
    Desk desk(*backend);
    ASSERT_TRUE(desk.signIn(me));
    // Counts how often the section reports that a circle was opened. Saving a new circle has to do
    // this once, without a click on its row.
    int opened = 0;
    auto *section = desk.place(new CirclesSection(*desk.state, [&] { ++opened; }), QRect(20, 20, 260, 240));
    ScreenHarness sectionShots(QStringLiteral("friends"), QStringLiteral("circles_section"));
    EXPECT_TRUE(shows(section, QStringLiteral("Group chats with a few friends. Tap + to make one.")));
    sectionShots.shoot(section, QStringLiteral("empty"));

    QTest::mouseClick(button(section, QStringLiteral("New circle")), Qt::LeftButton);
    Sheet *sheet = openSheet(&desk.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), QStringLiteral("New circle"));
    ScreenHarness editorShots(QStringLiteral("friends"), QStringLiteral("circle_editor"));
    editorShots.shoot(&desk.window, QStringLiteral("new"));
    // The number of circles on the backend before anything is saved. It is compared again after
    // the refused names to show that no circle was made.
    const int relayCircles = backend->relay(me, "GET", QStringLiteral("v2/sync")).json.value(QStringLiteral("circles")).toArray().size();

    QLineEdit *name = field(sheet, QStringLiteral("Circle name"));
    // The button works even with a blank name; the check after the click refuses it and says why.
    QTest::keyClicks(name, QStringLiteral("   "));
    QTest::mouseClick(button(sheet, QStringLiteral("Save")), Qt::LeftButton);
    EXPECT_TRUE(shows(sheet, QStringLiteral("Give your circle a name.")));
    // The field takes at most 32 units, so its count and the check agree; 33 typed are cut.
    name->clear();
    QTest::keyClicks(name, QString(33, u'x'));
    // The field itself stops at 32 units, so the counter can't go beyond 32/32 while someone
    // types.
    EXPECT_EQ(name->text().size(), 32);
    EXPECT_TRUE(shows(sheet, QStringLiteral("32/32")));
    name->clear();
    // The type helper is used because key clicks are made for plain keys, not emoji. Seventeen
    // moons are 34 units; sixteen fill the 32 exactly and the last one is dropped whole.
    type(name, QStringLiteral("🌙").repeated(17));
    EXPECT_EQ(name->text(), QStringLiteral("🌙").repeated(16));
    editorShots.shoot(&desk.window, QStringLiteral("error"));
    // A too long name given by other means is still refused by the check, without a request.
    name->setText(QString(33, u'y'));
    QTest::mouseClick(button(sheet, QStringLiteral("Save")), Qt::LeftButton);
    EXPECT_TRUE(shows(sheet, QStringLiteral("Use a name up to 32 characters.")));
    // The count is unchanged after the blank name and the long one, so neither reached the backend
    // as a circle.
    EXPECT_EQ(backend->relay(me, "GET", QStringLiteral("v2/sync")).json.value(QStringLiteral("circles")).toArray().size(),
              relayCircles);

    name->clear();
    QTest::keyClicks(name, QStringLiteral("Night owls"));
    QCheckBox *samTick = find<QCheckBox>(sheet, QStringLiteral("Sam"));
    ASSERT_TRUE(samTick);
    // One picture means one person to choose: Sam. The user is not offered, as the one who makes
    // the circle belongs to it anyway.
    ASSERT_EQ(sheet->findChildren<AvatarImage *>().size(), 1);
    EXPECT_TRUE(same(sheet->findChildren<AvatarImage *>()[0]->profile().id(), sam.id));
    EXPECT_EQ(sheet->findChildren<AvatarImage *>()[0]->size(), QSize(30, 30));
    samTick->setChecked(true);
    QTest::mouseClick(button(sheet, QStringLiteral("Save")), Qt::LeftButton);
    // The callback comes after the circle has been saved, so this wait covers the whole round trip
    // to the backend.
    ASSERT_TRUE(until([&] { return opened == 1; }));
    // A circle that was just made is also the selected one, which is how the test gets hold of it
    // to open the chat.
    const std::optional<FriendCircle> circle = desk.state->selectedCircle();
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->name(), QStringLiteral("Night owls"));
    ScreenHarness::settle(&desk.window);
    // Robin and Sam: the count includes the user, though only Sam was ticked.
    EXPECT_TRUE(shows(section, QStringLiteral("2 people")));
    sectionShots.shoot(section, QStringLiteral("full"));

    auto *chat = desk.place(new CircleChat(*desk.state, *circle), QRect(300, 20, 560, 660));
    ScreenHarness chatShots(QStringLiteral("friends"), QStringLiteral("circle_chat"));
    EXPECT_EQ(find<QLabel>(chat, QStringLiteral("Members"))->accessibleDescription(), QStringLiteral("With Sam"));
    EXPECT_TRUE(shows(chat, QStringLiteral("Nothing here yet. Say hello to everyone.")));
    chatShots.shoot(chat, QStringLiteral("empty"));
    // A lambda called on the spot, so the list can be const although it is filled in a loop.
    const QStringList entries = [&] {
        QStringList texts;
        for (QAction *action : chat->menu()->actions())
            texts.append(action->text());
        return texts;
    }();
    // Robin made this circle and so may edit it. The case about a circle made by Sam expects the
    // exit entry alone.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Edit circle"), QStringLiteral("Exit circle")}));

    QLineEdit *words = field(chat, QStringLiteral("Add your own words (optional)"));
    QTest::keyClicks(words, QStringLiteral("Hello owls"));
    // The title is looked up in the catalogue, as the button is found by its title and the wording
    // belongs there.
    const Gesture wave = *desk.state->catalogue().gesture(QStringLiteral("wave"));
    QTest::mouseClick(button(chat, wave.title), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return desk.state->notice() == QStringLiteral("Sent to Night owls."); }));
    // The words go out with the gesture and are cleared once sent, so they don't go along with the
    // next one by accident.
    EXPECT_TRUE(words->text().isEmpty());

    // Sam answers in the circle; the next sync brings it in over a bubble at the left.
    ASSERT_EQ(backend->relay(sam, "POST", QStringLiteral("v2/circle-moments"),
                             {{QStringLiteral("id"), AppState::newId()},
                              {QStringLiteral("circle"), circle->id()},
                              {QStringLiteral("gesture"), QStringLiteral("hug")},
                              {QStringLiteral("text"), QStringLiteral("Hi all ") + QChar(0x202E) + QStringLiteral(" <i>x</i> 🌙 ") + QString(300, u'z')}})
                  .status,
              200);
    // Robin's own bubble and Sam's. The own one is already there, so the count reaches two when
    // the sync has brought Sam's.
    ASSERT_TRUE(until([&] { return chat->findChildren<CircleBubble *>().size() == 2; }));
    ScreenHarness::settle(&desk.window);
    const QList<CircleBubble *> bubbles = chat->findChildren<CircleBubble *>();
    // The bubbles are read in the order they were sent, the user's first. The checks on side and
    // sender below depend on it.
    EXPECT_TRUE(bubbles[0]->mine());
    EXPECT_EQ(bubbles[0]->who(), QStringLiteral("You"));
    EXPECT_EQ(bubbles[0]->text(), QStringLiteral("Hello owls"));
    EXPECT_FALSE(bubbles[1]->mine());
    EXPECT_EQ(bubbles[1]->who(), QStringLiteral("Sam"));
    // Both positions are mapped to the chat, because a widget's own x is relative to its parent
    // and the two may sit in different rows.
    EXPECT_LT(bubbles[1]->mapTo(chat, QPoint(0, 0)).x(), bubbles[0]->mapTo(chat, QPoint(0, 0)).x());
    // The unbroken run of letters wraps inside its bubble, which stays inside the chat.
    const QRect samBubble(bubbles[1]->mapTo(chat, QPoint(0, 0)), bubbles[1]->size());
    // 300 letters without a space offer no place to break a line, so wrapping at spaces alone
    // would push the bubble out of the chat.
    EXPECT_LE(samBubble.right(), chat->width());
    // More than three lines high, which shows that the long run was wrapped and not just cut off
    // at the edge.
    EXPECT_GT(bubbles[1]->height(), 3 * bubbles[1]->fontMetrics().lineSpacing());
    for (QWidget *part : bubbles[1]->findChildren<QWidget *>())
        EXPECT_TRUE(bubbles[1]->rect().contains(part->geometry())) << part->metaObject()->className();
    chatShots.shoot(chat, QStringLiteral("bubbles"));

    // A short line and a few lines of words: every bubble holds its whole text.
    for (const QString &text : {QStringLiteral("see you at eight"),
                                QStringLiteral("bring the blankets and the little lamp, we sit outside until the owls "
                                               "come out and the last train has gone home 🦉🌙")}) {
        // Counted anew for each text, so that the wait is for one bubble more than there were,
        // whatever came before.
        const int before = int(chat->findChildren<CircleBubble *>().size());
        ASSERT_EQ(backend->relay(sam, "POST", QStringLiteral("v2/circle-moments"),
                                 {{QStringLiteral("id"), AppState::newId()},
                                  {QStringLiteral("circle"), circle->id()},
                                  {QStringLiteral("gesture"), QStringLiteral("wave")},
                                  {QStringLiteral("text"), text}})
                      .status,
                  200);
        ASSERT_TRUE(until([&] { return chat->findChildren<CircleBubble *>().size() == before + 1; }));
    }
    // First the full width and then a narrow chat, where the same texts wrap into more lines. A
    // height worked out once and kept would pass the first and fail the second.
    for (const QSize &size : {QSize(560, 660), QSize(380, 660)}) {
        chat->resize(size);
        ScreenHarness::settle(&desk.window);
        for (CircleBubble *bubble : chat->findChildren<CircleBubble *>()) {
            // Puts the bubble's text into each failure message, since the same checks run for all
            // bubbles at two sizes.
            SCOPED_TRACE(bubble->text().toStdString());
            auto *words = bubble->findChild<WrapLabel *>();
            ASSERT_TRUE(words);
            if (bubble->text().isEmpty())
                continue;
            // heightForWidth gives the height the text needs at the width the label really has. A
            // label lower than that would cut off its last line.
            EXPECT_GE(words->height(), words->heightForWidth(words->width()));
            EXPECT_TRUE(bubble->rect().contains(words->geometry()));
            EXPECT_LE(bubble->width(), CircleBubble::kMaxWidth);
        }
    }
    chatShots.shoot(chat, QStringLiteral("whole_texts"));

    // Editing opens the editor with the circle's name and ticks.
    for (QAction *action : chat->menu()->actions()) {
        if (action->text() == QStringLiteral("Edit circle"))
            action->trigger();
    }
    Sheet *edit = openSheet(&desk.window);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Edit circle"));
    EXPECT_EQ(field(edit, QStringLiteral("Circle name"))->text(), QStringLiteral("Night owls"));
    // The tick shows that the editor was filled from the circle's members and not opened as an
    // empty one.
    EXPECT_TRUE(find<QCheckBox>(edit, QStringLiteral("Sam"))->isChecked());
    editorShots.shoot(&desk.window, QStringLiteral("editing"));
    // Cancelled, so the circle stays as it was and no sheet is left open when the window goes
    // away.
    edit->finish(Sheet::cancelled);
}

TEST_F(FriendsScreens, ANonOwnerCanOnlyExitAndStayingChangesNothing)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Robin"));
    const TestUser sam = backend->createRegisteredUser(QStringLiteral("Sam"));
    backend->makeFriends(me, sam);
    const QString id = AppState::newId();
    // Sam makes the circle on the relay and so owns it, with Robin as a plain member. Both ids go
    // in, as the relay gets the full list.
    ASSERT_EQ(backend->relay(sam, "PUT", QStringLiteral("v2/circles"),
                             {{QStringLiteral("id"), id},
                              {QStringLiteral("name"), QStringLiteral("Sam's")},
                              {QStringLiteral("members"), QJsonArray{sam.id, me.id}}})
                  .status,
              200);
    const QString solo = AppState::newId();
    Desk desk(*backend);
    ASSERT_TRUE(desk.signIn(me));
    // A circle of Robin's own, with no one else in it. It is the one that has to be left after the
    // exit below.
    ASSERT_TRUE(runTask(desk.state->saveCircle(solo, {me.id.toUpper()}, QStringLiteral("Just me"))));
    // An empty callback: nothing in this case opens a circle from the section.
    auto *section = desk.place(new CirclesSection(*desk.state, {}), QRect(20, 20, 260, 240));
    EXPECT_TRUE(shows(section, QStringLiteral("1 people")));

    std::optional<FriendCircle> samCircle;
    for (const FriendCircle &circle : desk.state->snapshot()->circles) {
        // Ids are compared with same, not with ==, since the two sides may write them in different
        // letter case.
        if (same(circle.id(), id))
            samCircle = circle;
    }
    ASSERT_TRUE(samCircle);
    auto *chat = desk.place(new CircleChat(*desk.state, *samCircle), QRect(300, 20, 560, 660));
    // The menu has one entry, so a member who isn't the owner gets no way to edit.
    ASSERT_EQ(chat->menu()->actions().size(), 1);
    EXPECT_EQ(chat->menu()->actions()[0]->text(), QStringLiteral("Exit circle"));
    chat->menu()->actions()[0]->trigger();
    Sheet *sheet = openSheet(&desk.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), QStringLiteral("Exit this circle?"));
    QTest::mouseClick(button(sheet, QStringLiteral("Stay")), Qt::LeftButton);
    // Both circles are still there after "Stay". The click sends nothing that would need a wait,
    // so the snapshot is read directly.
    EXPECT_EQ(desk.state->snapshot()->circles.size(), 2);

    chat->menu()->actions()[0]->trigger();
    QTest::mouseClick(button(openSheet(&desk.window), QStringLiteral("Exit circle")), Qt::LeftButton);
    // This waits for the snapshot, not for the sheet to close, because the exit counts only once
    // the circle is gone from the state.
    ASSERT_TRUE(until([&] { return desk.state->snapshot()->circles.size() == 1; }));
    // The chat of the circle just left is removed first, as the next one is placed on the same
    // rectangle. After this, the one circle in the snapshot is the solo one.
    delete chat;

    auto *alone = desk.place(new CircleChat(*desk.state, desk.state->snapshot()->circles[0]), QRect(300, 20, 560, 660));
    EXPECT_EQ(find<QLabel>(alone, QStringLiteral("Members"))->accessibleDescription(), QStringLiteral("Just you so far"));
}

TEST_F(FriendsScreens, FriendActionsAskFirstAndDismissingChangesNothing)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Robin"));
    const TestUser sam = backend->createRegisteredUser(QStringLiteral("Sam"));
    backend->makeFriends(me, sam);
    Desk desk(*backend);
    ASSERT_TRUE(desk.signIn(me));
    // A bare widget is enough: the action needs something in the window to start from, and its
    // sheet opens over that window.
    auto *anchor = desk.place(new QWidget, QRect(10, 10, 100, 100));
    // Looks Sam up again at each call, since a sync or a nickname may have changed what the state
    // holds. It dereferences the result, so it must not be called once Sam has been blocked.
    auto samProfile = [&] { return *desk.state->personById(sam.id); };
    ScreenHarness shots(QStringLiteral("friends"), QStringLiteral("friend_actions"));

    // Returns the task while its sheet is still waiting for an answer. The test keeps the task,
    // answers the sheet and then runs the task to its end; run first, it would wait for a click
    // that can't come.
    auto run = [&](FriendAction action) { return runFriendAction(anchor, *desk.state, samProfile(), action); };
    auto nickname = [&] { return desk.state->displayName(samProfile()); };

    // Nickname: titled with the profile's own name; stored trimmed; blank removes it.
    auto task = run(FriendAction::nickname);
    Sheet *sheet = openSheet(&desk.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), QStringLiteral("Nickname for Sam"));
    QTest::keyClicks(field(sheet, QStringLiteral("Nickname")), QStringLiteral(" Sammy "));
    shots.shoot(&desk.window, QStringLiteral("nickname"));
    QTest::mouseClick(button(sheet, QStringLiteral("Save")), Qt::LeftButton);
    runTask(std::move(task));
    // The spaces typed around the name are gone, so trimming happens before it is stored.
    EXPECT_EQ(nickname(), QStringLiteral("Sammy"));

    task = run(FriendAction::nickname);
    sheet = openSheet(&desk.window);
    // Still "Sam", though a nickname is set by now: the title uses the profile's own name, so it
    // is clear whose nickname is being changed. The field below holds the nickname itself.
    EXPECT_EQ(sheet->accessibleName(), QStringLiteral("Nickname for Sam"));
    EXPECT_EQ(field(sheet, QStringLiteral("Nickname"))->text(), QStringLiteral("Sammy"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Escape ends the task as well. A task that never finished after a dismissal would hang the
    // test here.
    runTask(std::move(task));
    EXPECT_EQ(nickname(), QStringLiteral("Sammy"));

    // Unfriend and block are confirmed first; the titles carry the nickname.
    for (const auto &[action, title] : {std::pair{FriendAction::unfriend, QStringLiteral("Unfriend Sammy?")},
                                        std::pair{FriendAction::block, QStringLiteral("Block Sammy?")}}) {
        task = run(action);
        sheet = openSheet(&desk.window);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->accessibleName(), title);
        shots.shoot(&desk.window, action == FriendAction::unfriend ? QStringLiteral("unfriend") : QStringLiteral("block"));
        // A click on the backdrop dismisses it.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(2, 2));
        // The task has to finish without having done anything: Sam is still a known person after
        // each of the two dismissals.
        runTask(std::move(task));
        EXPECT_TRUE(desk.state->personById(sam.id));
    }

    task = run(FriendAction::nickname);
    sheet = openSheet(&desk.window);
    // The field is filled with the present nickname, so it is selected first; otherwise the spaces
    // would be added to "Sammy" and trimmed off again.
    field(sheet, QStringLiteral("Nickname"))->selectAll();
    QTest::keyClicks(field(sheet, QStringLiteral("Nickname")), QStringLiteral("   "));
    QTest::keyClick(field(sheet, QStringLiteral("Nickname")), Qt::Key_Return);
    runTask(std::move(task));
    // A blank nickname removes the stored one, and the display name falls back on the profile.
    EXPECT_EQ(nickname(), QStringLiteral("Sam"));

    // Report: a blank reason blocks nobody; a reason blocks Sam.
    task = run(FriendAction::report);
    sheet = openSheet(&desk.window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->accessibleName(), QStringLiteral("Report Sam"));
    auto *reason = find<QPlainTextEdit>(sheet, QStringLiteral("What happened"));
    QTest::keyClicks(reason, QStringLiteral("   "));
    QTest::mouseClick(button(sheet, QStringLiteral("Report and block")), Qt::LeftButton);
    runTask(std::move(task));
    // The spaces count as no reason. The task still ends, but Sam is neither reported nor blocked.
    EXPECT_TRUE(desk.state->personById(sam.id));

    // Sam is selected beforehand so that there is a selection to lose: blocking must not leave the
    // app on a person who is no longer there.
    desk.state->select(sam.id);
    task = run(FriendAction::report);
    sheet = openSheet(&desk.window);
    QTest::keyClicks(find<QPlainTextEdit>(sheet, QStringLiteral("What happened")), QStringLiteral("  Spam links  "));
    shots.shoot(&desk.window, QStringLiteral("report"));
    QTest::mouseClick(button(sheet, QStringLiteral("Report and block")), Qt::LeftButton);
    runTask(std::move(task));
    // Reporting also blocks, so Sam is gone from the people the state knows, and the line after it
    // checks that the selection went too.
    EXPECT_FALSE(desk.state->personById(sam.id));
    EXPECT_FALSE(desk.state->selectedFriendId());
    EXPECT_EQ(desk.state->notice(), QStringLiteral("Sam is blocked and reported. Thank you for telling us."));
}

// The reminder centre on virtual time beside a central state on real time.
struct Reminders {
    // The members are built in the order they are declared, so prefs and central exist before the
    // centre that uses them, and they outlive it on the way down. The desk's virtual clock drives
    // the centre, while central reads the desk's state, which follows the real backend.
    explicit Reminders(Desk &desk) : central(*desk.state), center(prefs, central, desk.ui, desk.ui)
    {
        // There is no motion to wake in these tests, so this does nothing. It is set before start,
        // so that the centre has it from its first moment on.
        center.wakeMotion = [] {};
        center.start();
    }
    // The centre is stopped while prefs, the central state and the desk are all still alive. A
    // Reminders must therefore be declared after its Desk.
    ~Reminders() { center.dispose(); }
    MemoryPrefs prefs;
    CentralStateOf<AppState> central;
    ReminderCenter center;
};

TEST_F(FriendsScreens, DueRemindersPopUpAsCardsWithTheirSenderWaving)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Robin"));
    const TestUser sam = backend->createRegisteredUser(QStringLiteral("Sam"));
    backend->makeFriends(me, sam);
    Desk desk(*backend);
    // A fixed time of day, so the time the bubble names is the same in every run's picture.
    desk.ui.setNow(static_cast<double>(QDateTime(QDate::currentDate(), QTime(9, 41)).toSecsSinceEpoch()));
    ASSERT_TRUE(desk.signIn(me));
    Reminders reminders(desk);
    auto *popups = desk.place(new ReminderPopups(reminders.center, *desk.state, desk.motion(), &desk.window), QRect(480, 40, 340, 640), false);
    // With nothing due and no bubble to show, the pop-ups stay hidden, and the test leaves it to
    // them to appear.
    EXPECT_FALSE(popups->isVisible());
    ScreenHarness shots(QStringLiteral("reminders"), QStringLiteral("reminder_popups"));

    // Due 60 s from now on the desk's clock. The command answers with a bubble and not with a
    // card, as nothing is due yet.
    ASSERT_TRUE(runTask(reminders.center.command(QStringLiteral("/remind in 1 min stretch"))));
    ScreenHarness::settle(&desk.window);
    EXPECT_TRUE(popups->bubble().startsWith(QStringLiteral("⏰ Reminder set for ")));
    // The text was typed as "stretch" and is shown with its first letter raised.
    EXPECT_TRUE(popups->bubble().endsWith(QStringLiteral(": Stretch")));
    EXPECT_TRUE(popups->cards().isEmpty());
    shots.shoot(popups, QStringLiteral("bubble_alone"));
    // The bubble's time is over after these 4 s, long before the reminder is due, so the card that
    // follows is alone in its picture.
    desk.ui.advance(4);
    EXPECT_TRUE(popups->bubble().isEmpty());
    // With the 4 s before, this makes 61 s, just past the minute.
    desk.ui.advance(57);
    ASSERT_EQ(popups->cards().size(), 1);
    ReminderCard *own = popups->cards()[0];
    EXPECT_EQ(own->heading(), QStringLiteral("⏰ Reminder"));
    ASSERT_TRUE(own->figure());
    // The figure is Robin's own, and it waves to draw the eye to the card.
    EXPECT_EQ(own->figure()->drawn()->config().gesture, QStringLiteral("wave"));
    ScreenHarness::settle(&desk.window);
    shots.shoot(popups, QStringLiteral("own"));
    QTest::mouseClick(button(own, QStringLiteral("Done")), Qt::LeftButton);
    // Answering goes through the centre, so the card is waited for instead of being expected to
    // vanish with the click.
    ASSERT_TRUE(until([&] { return popups->cards().isEmpty(); }));

    // Sam sets one with a nickname in place; it reads "from" the nickname, with Sam waving.
    ASSERT_TRUE(runTask(desk.state->setNickname(*desk.state->personById(sam.id), QStringLiteral("Sammy"))));
    const QString reminderId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_EQ(backend->relay(sam, "POST", QStringLiteral("v2/reminders"),
                             {{QStringLiteral("id"), reminderId},
                              {QStringLiteral("recipient"), me.id},
                              {QStringLiteral("at"), desk.ui.now() - 5},
                              {QStringLiteral("text"), QStringLiteral("Drink water\nthen\nstretch\nthen\nsleep")}})
                  .status,
              200);
    // Fetches at once, without waiting for the centre's next look at the backend.
    runTask(reminders.center.refresh());
    ASSERT_EQ(popups->cards().size(), 1);
    ReminderCard *fromSam = popups->cards()[0];
    EXPECT_EQ(fromSam->heading(), QStringLiteral("⏰ Reminder from Sammy"));
    ASSERT_TRUE(fromSam->figure());
    ScreenHarness::settle(&desk.window);
    const QStringList lines = fromSam->shownText().split(u'\n');
    // Five lines were sent and three are shown, the last ending in an ellipsis, so a long text
    // can't make the card grow without end.
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    shots.shoot(popups, QStringLiteral("friend"));

    // After an unfriend nobody here knows the sender: "from someone", and no character.
    ASSERT_TRUE(runTask(desk.state->unfriend(*desk.state->personById(sam.id))));
    // Both conditions matter: the reminder stays although its sender is gone, and its open card
    // takes up the new heading by itself.
    ASSERT_TRUE(until([&] {
        return popups->cards().size() == 1 && popups->cards()[0]->heading() == QStringLiteral("⏰ Reminder from someone");
    }));
    // The figure is gone too. Showing Robin waving in its place would pass the reminder off as
    // Robin's own.
    EXPECT_FALSE(popups->cards()[0]->figure());
}

TEST_F(FriendsScreens, FourDueShowThreeAndAnsweringBringsInTheFourth)
{
    const TestUser me = backend->createRegisteredUser(QStringLiteral("Robin"));
    Desk desk(*backend);
    // Whole seconds, so the cast below loses no fraction and the reminders added with that time
    // are due straight away.
    desk.ui.setNow(QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(desk.signIn(me));
    Reminders reminders(desk);
    auto *popups = desk.place(new ReminderPopups(reminders.center, *desk.state, desk.motion(), &desk.window), QRect(480, 20, 340, 680), false);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(desk.ui.now()));
    // Four reminders with the same due time and no sender, so they are the user's own and their
    // order is the order in which they were added.
    for (int i = 1; i <= 4; ++i)
        reminders.center.add({QStringLiteral("me-%1").arg(i), now, QStringLiteral("Reminder %1").arg(i), std::nullopt});
    // No more than three cards at a time, while the centre goes on counting all four as due, as
    // the next line shows.
    ASSERT_EQ(popups->cards().size(), 3);
    EXPECT_EQ(reminders.center.due().size(), 4);
    ScreenHarness::settle(&desk.window);
    ScreenHarness(QStringLiteral("reminders"), QStringLiteral("reminder_popups")).shoot(popups, QStringLiteral("four_due"));
    // The first card is Reminder 1. With it answered, 2 and 3 move up and Reminder 4 takes the
    // third place.
    QTest::mouseClick(button(popups->cards()[0], QStringLiteral("Done")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return reminders.center.due().size() == 3; }));
    ASSERT_EQ(popups->cards().size(), 3);
    EXPECT_EQ(popups->cards()[2]->reminder().text, QStringLiteral("Reminder 4"));

    // The first card is now Reminder 2. Snoozed, it leaves 3 and 4, with nothing waiting to fill
    // the free place.
    QTest::mouseClick(button(popups->cards()[0], QStringLiteral("Snooze 10 min")), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return reminders.center.due().size() == 2; }));
    EXPECT_EQ(popups->cards().size(), 2);
    // Ten minutes are 600 s; the extra tenth takes the clock safely past the moment.
    desk.ui.advance(600.1);
    EXPECT_EQ(popups->cards().size(), 3);
    // The snoozed reminder comes back at the end, behind 3 and 4, and doesn't take its old place
    // at the front.
    EXPECT_EQ(popups->cards()[2]->reminder().text, QStringLiteral("Reminder 2"));

    // The sender is a word that matches no known person. With it there are four due again, so it
    // waits behind the three cards.
    reminders.center.add({QStringLiteral("x-1"), now, QStringLiteral("From a stranger"), QStringLiteral("nobody")});
    // Takes away 3, 4 and 2 in turn, which leaves the stranger's reminder. The first entry is
    // asked for afresh on each round because the list gets shorter.
    for (int i = 0; i < 3; ++i)
        reminders.center.done(reminders.center.due()[0]);
    ASSERT_EQ(popups->cards().size(), 1);
    // The same result as after an unfriend, reached another way: this sender was never known here
    // at all.
    EXPECT_EQ(popups->cards()[0]->heading(), QStringLiteral("⏰ Reminder from someone"));
    EXPECT_FALSE(popups->cards()[0]->figure());
    ScreenHarness::settle(&desk.window);
    ScreenHarness(QStringLiteral("reminders"), QStringLiteral("reminder_popups")).shoot(popups, QStringLiteral("unknown_sender"));
}

} // namespace
