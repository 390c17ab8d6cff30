/*
 * Tests which friend a quick hug goes to and what its global shortcut does. quickHugFriend chooses
 * from the friends, preferences and moments in the central state; registerQuickHug binds one key
 * whose press either sends the hug or calls the open callback. Recording doubles take the place of
 * the desktop and the relay, except in the last test, which tries the platform's own hot keys. The
 * state is read at the press and not at registration, so tests may sign in or swap the catalogue
 * in between.
 */
#include "app/services/quick_hug.h"
#include "app/tests/fake_central_state.h"

#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace zq;
using zq::testing::FakeCentralState;
using zq::testing::momentBetween;
using zq::testing::person;

namespace {

// An aggregate filled by position: `{"cy", true}` is pinned, `{"bo", false, true}` is a partner
// who is not pinned.
struct Pal {
    const char *id;
    bool pinned = false;
    bool partner = false;
    QList<double> moments = {}; // dates of moments with the user; -1 for one without a date
};

struct ChoiceCase {
    const char *name;
    QList<Pal> friends; // in the order the friend list gives them
    const char *expected; // nullptr: none
};

void setUp(FakeCentralState &state, const QList<Pal> &pals)
{
    QList<Profile> friends;
    QList<Moment> moments;
    QList<ChatPreference> preferences;
    // Runs on across all friends, so moment ids stay unique: m1, m2 and so on.
    int count = 0;
    for (const Pal &pal : pals) {
        const QString id = QString::fromLatin1(pal.id);
        friends.append(person(id, id.toUpper()));
        // The preference holds the id in upper case and the profile in lower case, so the choice
        // has to match them without regard to case. A friend who is neither pinned nor a partner
        // gets no entry.
        if (pal.pinned || pal.partner)
            preferences.append(ChatPreference{QStringLiteral("friend"), id.toUpper(), pal.partner, pal.pinned});
        for (double date : pal.moments) {
            const QString momentId = QStringLiteral("m%1").arg(++count);
            if (date < 0) {
                moments.append(Moment(QJsonObject{{QStringLiteral("id"), momentId},
                                                  {QStringLiteral("sender"), id},
                                                  {QStringLiteral("recipient"), QStringLiteral("me")},
                                                  {QStringLiteral("gesture"), QStringLiteral("wave")}}));
            } else {
                moments.append(momentBetween(momentId, QStringLiteral("me"), id, date));
            }
        }
    }
    state.signIn(QStringLiteral("me"), friends, moments);
    // Written into the snapshot, so the sign-in above must come first.
    state.current->chatPreferences = preferences;
}

TEST(QuickHugFriend, ChoiceTable)
{
    // The rows fix the order of precedence: first pinned, then partner, then newest moment, then
    // list order. In the fifth row ann has 500 and 50 against bo's 300; ann wins by her newest
    // date, though her last entry is the older one.
    const ChoiceCase cases[] = {
        {"no friends", {}, nullptr},
        {"first pinned beats a partner", {{"ann"}, {"bo", false, true}, {"cy", true}, {"di", true}}, "cy"},
        {"partner beats a more recent friend", {{"ann", false, false, {900}}, {"bo", false, true, {100}}}, "bo"},
        {"most recent moment", {{"ann", false, false, {100, 150}}, {"bo", false, false, {300}}, {"cy"}}, "bo"},
        {"the newest moment of each friend counts", {{"ann", false, false, {500, 50}}, {"bo", false, false, {300}}}, "ann"},
        {"equal dates: the earlier in the list", {{"ann", false, false, {200}}, {"bo", false, false, {200}}}, "ann"},
        {"a moment without a date still counts", {{"ann"}, {"bo", false, false, {-1}}}, "bo"},
        {"no moments at all: the first friend", {{"ann"}, {"bo"}}, "ann"},
    };
    for (const ChoiceCase &c : cases) {
        VirtualTime time;
        FakeCentralState state{time};
        setUp(state, c.friends);
        const std::optional<Profile> chosen = quickHugFriend(state);
        if (!c.expected) {
            EXPECT_FALSE(chosen.has_value()) << c.name;
        } else {
            // Stops here when nothing was chosen, since the next line reads through the optional.
            ASSERT_TRUE(chosen.has_value()) << c.name;
            EXPECT_EQ(chosen->id(), QString::fromLatin1(c.expected)) << c.name;
        }
    }
}

TEST(QuickHugFriend, NoneWhileSignedOut)
{
    VirtualTime time;
    FakeCentralState state{time};
    EXPECT_FALSE(quickHugFriend(state).has_value());
}

// The platform's hot keys, recorded.
class RecordingHotKeys final : public GlobalHotKeys {
public:
    // Empties the record, so a second registration that did not unregister first would show up as
    // two entries.
    void unregisterAll() override { registered.clear(); }
    void registerHotKey(const QString &id, HotKey hotKey, std::function<void()> onKeyDown) override
    {
        // Thrown before the append, so a refused key leaves no entry.
        if (refuse)
            throw HotKeyFailure(QStringLiteral("the system said no"));
        registered.append(Entry{id, hotKey, std::move(onKeyDown)});
    }
    // Needs at least one registration, as `last()` may not be called on an empty list.
    void press() const { registered.last().onKeyDown(); }

    struct Entry {
        QString id;
        HotKey hotKey;
        std::function<void()> onKeyDown;
    };
    QList<Entry> registered;
    bool refuse = false;
};

// Qt's message handler is a plain function pointer and can capture nothing, so the lines live
// outside the fixture and are cleared in SetUp.
QStringList debugLines;
void recordDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        debugLines.append(message);
}

class QuickHugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        debugLines.clear();
        // Kept so that TearDown can put it back; otherwise later tests would lose their messages
        // to recordDebug.
        _previous = qInstallMessageHandler(recordDebug);
    }
    void TearDown() override { qInstallMessageHandler(_previous); }
    void registerNow(GlobalHotKeys &keys)
    {
        zq::testing::runTask(registerQuickHug(state, keys, [this] { ++opened; }), &time, zq::testing::RunOptions{.quietMs = 2});
    }

    VirtualTime time;
    FakeCentralState state{time};
    RecordingHotKeys hotKeys;
    int opened = 0;

private:
    QtMessageHandler _previous = nullptr;
};

TEST_F(QuickHugTest, CtrlAltHSendsAHugToTheChosenFriend)
{
    // bo comes second but is pinned, so the hug must pass ann by.
    setUp(state, {{"ann"}, {"bo", true}});
    registerNow(hotKeys);
    ASSERT_EQ(hotKeys.registered.size(), 1);
    const RecordingHotKeys::Entry &entry = hotKeys.registered.first();
    EXPECT_EQ(entry.hotKey.key, Qt::Key_H);
    EXPECT_EQ(entry.hotKey.modifiers, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(QUuid::fromString(entry.id).version(), QUuid::Random);

    hotKeys.press();
    ASSERT_EQ(state.sent.size(), 1);
    EXPECT_EQ(state.sent[0].friendId, QStringLiteral("bo"));
    EXPECT_EQ(state.sent[0].gesture, QStringLiteral("hug"));
    EXPECT_EQ(state.sent[0].text, QString());
    EXPECT_EQ(state.sent[0].spark, std::nullopt);
    EXPECT_EQ(opened, 0);
}

TEST_F(QuickHugTest, WithoutAFriendOrAHugThePressOpensTheApp)
{
    registerNow(hotKeys);
    hotKeys.press(); // signed out: no friends
    EXPECT_EQ(opened, 1);

    // There is a friend now, but the catalogue has no hug, so two more presses take `opened` from
    // 1 to 3.
    setUp(state, {{"ann"}});
    state.catalog = zq::testing::testCatalogue(/*withHug=*/false);
    hotKeys.press();
    hotKeys.press();
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(state.sent.isEmpty());
}

TEST_F(QuickHugTest, RegisteringAgainLeavesOneShortcut)
{
    registerNow(hotKeys);
    registerNow(hotKeys); // signed out and in again
    EXPECT_EQ(hotKeys.registered.size(), 1);
}

TEST_F(QuickHugTest, AShortcutThatCannotBeHadLeavesADebugLine)
{
    hotKeys.refuse = true;
    // Returns normally although the key was refused: registerQuickHug turns the failure into a
    // debug line that carries its reason.
    registerNow(hotKeys);
    EXPECT_TRUE(hotKeys.registered.isEmpty());
    EXPECT_EQ(debugLines, QStringList{QStringLiteral("The quick-hug shortcut could not be set: the system said no")});
}

TEST_F(QuickHugTest, PlatformHotKeysDegradeQuietlyWithoutX11)
{
    // The tests run offscreen: there is no X11 connection to grab a key on.
    const std::unique_ptr<GlobalHotKeys> platform = makeGlobalHotKeys();
    // Called directly, the platform object throws; through registerQuickHug below, the same
    // failure ends as a debug line.
    EXPECT_THROW(platform->registerHotKey(QStringLiteral("x"), HotKey{Qt::Key_H, Qt::ControlModifier | Qt::AltModifier}, [] {}),
                 HotKeyFailure);
    registerNow(*platform);
    EXPECT_EQ(debugLines, QStringList{QStringLiteral("The quick-hug shortcut could not be set: Global shortcuts need an X11 session.")});
}

} // namespace
