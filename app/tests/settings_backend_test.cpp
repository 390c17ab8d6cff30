// The settings pages and the studio against the real local backend: what a saved name, a privacy
// switch and a look leave in the relay's profile, and the studio end to end for a user, a friend
// and a stranger.

#include "state_test_support.h"
#include "studio_test_support.h"

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/views/character_view.h"
#include "app/settings/views/privacy_page.h"
#include "app/settings/views/profile_page.h"
#include "app/studio/studio_actions.h"
#include "app/tests/app_on_backend.h"
#include "app/ui/controls/switch_row.h"
#include "app/ui/controls/text_field.h"
#include "zq_core/text.h"
#include "zq_motion/character/drawn_character.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"
#include "zq_testing/screen_harness.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;
using namespace zq::statetest;
using namespace zq::studiotest;

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// One signed-in app: its state and its avatar store, in real time against the backend.
class App : public AppOnBackend {
public:
    App(LocalBackend &backend, const TestUser &user) : AppOnBackend(BackendConfig::at(backend.baseUrl(), backend.publishableKey()))
    {
        avatars = std::make_unique<AvatarStore>([this] { return state->relay(); }, realTimers());
        runTask(state->start());
        if (!runTask(state->signIn(user.email, user.password)))
            throw std::runtime_error("sign-in failed");
    }
    ~App()
    {
        avatars->dispose();
        avatars.reset();
        state.reset();
    }

    std::unique_ptr<AvatarStore> avatars;
};

// The user's profile as the relay now holds it.
QJsonObject relayProfile(LocalBackend &backend, const TestUser &user)
{
    return backend.relay(user, "GET", QStringLiteral("v2/sync")).json.value("profile").toObject();
}

class SettingsBackend : public ::testing::Test {
protected:
    void SetUp() override { ScreenHarness::useFixedFonts(); }

    LocalBackend backend;
};

TEST_F(SettingsBackend, ANameOfThirtyTwoPerceivedCharactersArrivesTrimmedAndChosen)
{
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    App app(backend, ada);
    QWidget window;
    auto *page = new ProfilePage(*app.state, [] { return 0; }, &window);
    auto *field = page->findChild<TextField *>();
    ASSERT_NE(field, nullptr);
    const QString name = QStringLiteral("🦊🐼👩‍👩‍👧🏳️‍🌈") + QStringLiteral("Ada Lovelace the Countess");
    ASSERT_EQ(graphemeCount(name), 29);
    const QString typed = QStringLiteral("   ") + name + QStringLiteral("xyz  ");
    ASSERT_EQ(graphemeCount(typed.trimmed()), 32);
    field->setText(typed);
    runTask(page->saveName());
    const QJsonObject profile = relayProfile(backend, ada);
    EXPECT_EQ(profile.value("name").toString(), typed.trimmed());
    EXPECT_EQ(profile.value("nameChosen"), QJsonValue(true));
}

// A page made before the name was saved elsewhere (the name prompt, another computer) shows the
// profile as it is now, so its Save never puts the old name back; what the user is typing stays.
TEST_F(SettingsBackend, TheNameFieldFollowsTheProfileUnlessTheUserIsEditingIt)
{
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Alex rivers"));
    App app(backend, ada);
    QWidget window;
    auto *page = new ProfilePage(*app.state, [] { return 0; }, &window);
    auto *field = page->findChild<TextField *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Alex rivers"));

    // Saved elsewhere: the field shows it, and Save here keeps it.
    QJsonObject chosen{{QStringLiteral("name"), QStringLiteral("Ada Lovelace")}, {QStringLiteral("nameChosen"), true}};
    ASSERT_TRUE(runTask(app.state->saveProfile(chosen)));
    EXPECT_EQ(field->text(), QStringLiteral("Ada Lovelace"));
    runTask(page->saveName());
    EXPECT_EQ(relayProfile(backend, ada).value("name").toString(), QStringLiteral("Ada Lovelace"));

    // While the user types, a change of the profile leaves the field alone; once saved, it follows again.
    field->edit()->setFocus();
    field->edit()->selectAll();
    QTest::keyClicks(field->edit(), QStringLiteral("Ada L."));
    chosen.insert(QStringLiteral("name"), QStringLiteral("Countess Ada"));
    ASSERT_TRUE(runTask(app.state->saveProfile(QJsonObject{{QStringLiteral("mood"), QStringLiteral("happy")}})));
    EXPECT_EQ(field->text(), QStringLiteral("Ada L."));
    runTask(page->saveName());
    EXPECT_EQ(relayProfile(backend, ada).value("name").toString(), QStringLiteral("Ada L."));
    ASSERT_TRUE(runTask(app.state->saveProfile(chosen)));
    EXPECT_EQ(field->text(), QStringLiteral("Countess Ada"));
}

TEST_F(SettingsBackend, EachPrivacySwitchWritesExactlyItsOneField)
{
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    App app(backend, ada);
    QWidget window;
    auto *page = new PrivacyPage(*app.state, &window);
    const QList<SwitchRow *> rows = page->findChildren<SwitchRow *>();
    ASSERT_EQ(rows.size(), 3);
    // The first save of a starter profile also writes the presence defaults the client always
    // sends; from then on each change is its one field.
    ASSERT_TRUE(runTask(app.state->saveProfile(QJsonObject{})));
    struct Case {
        const char *field;
        std::function<void()> act;
        QJsonValue value;
    };
    const QList<Case> cases = {
        {"shareOnline", [&] { rows[0]->toggle()->click(); }, true},
        {"privatePreview", [&] { rows[1]->toggle()->click(); }, true},
        {"paused", [&] { rows[2]->toggle()->click(); }, true},
        {"availability", [&] { page->segment(QStringLiteral("afk"))->click(); }, QStringLiteral("afk")},
        {"paused", [&] { rows[2]->toggle()->click(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        const QJsonObject before = relayProfile(backend, ada);
        c.act();
        ASSERT_TRUE(until([&] { return relayProfile(backend, ada).value(QLatin1String(c.field)) == c.value; }));
        const QJsonObject after = relayProfile(backend, ada);
        QStringList changed;
        QStringList keys = before.keys() + after.keys();
        keys.removeDuplicates();
        for (const QString &key : keys) {
            // The relay's own clocks move on their own.
            if (key == QLatin1String("lastSeen") || key == QLatin1String("updatedAt") || key == QLatin1String("online"))
                continue;
            if (before.value(key) != after.value(key))
                changed.append(key);
        }
        EXPECT_EQ(changed, QStringList{QLatin1String(c.field)});
    }
}

TEST_F(SettingsBackend, QuickSavesOneAfterAnotherKeepEachOthersFields)
{
    // A mood, a name and the mood again, each asked before the one before has come back: every
    // save sends the whole profile, so none may start from a profile older than the last reply.
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    App app(backend, ada);
    ASSERT_TRUE(runTask(app.state->saveProfile(QJsonObject{})));
    QCoro::Task<bool> sad = app.state->saveProfile(QJsonObject{{"mood", "sad"}});
    QCoro::Task<bool> named = app.state->saveProfile(QJsonObject{{"name", "Ada Byron"}});
    QCoro::Task<bool> happy = app.state->saveProfile(QJsonObject{{"mood", "happy"}});
    EXPECT_TRUE(runTask(std::move(happy)));
    EXPECT_TRUE(runTask(std::move(sad)));
    EXPECT_TRUE(runTask(std::move(named)));
    const QJsonObject profile = relayProfile(backend, ada);
    EXPECT_EQ(profile.value("mood").toString(), QStringLiteral("happy"));
    EXPECT_EQ(profile.value("name").toString(), QStringLiteral("Ada Byron"));
    EXPECT_EQ(app.state->snapshot()->profile.moodKey(), QStringLiteral("happy"));
}

TEST_F(SettingsBackend, ASavedLookIsStoredAsCharacterStyleAndTheNineteenTraits)
{
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    App app(backend, ada);
    StudioActions actions(*app.state, *app.avatars, nullptr);
    const CharacterLook look = CharacterLook(QStringLiteral("human-5")).withTrait("hairColor", "Fun colors");
    EXPECT_EQ(runTask(actions.saveLook(look)), std::nullopt);
    const QJsonObject avatar = relayProfile(backend, ada).value("avatar").toObject();
    EXPECT_EQ(avatar.keys(), (QStringList{"character", "style", "traits"}));
    EXPECT_EQ(avatar.value("character").toString(), QStringLiteral("human-5"));
    EXPECT_EQ(avatar.value("style"), QJsonValue(0));
    const QJsonObject traits = avatar.value("traits").toObject();
    QStringList keys = traits.keys();
    QStringList expected = CharacterLook::traitKeys();
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    for (const auto &[key, value] : look.choices())
        EXPECT_EQ(traits.value(key).toString(), value) << key.toStdString();
}

TEST_F(SettingsBackend, TheStudioEndToEndForAFriendAndAStranger)
{
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const TestUser cy = backend.createRegisteredUser(QStringLiteral("Cy"));
    backend.makeFriends(ada, bo);
    App a(backend, ada);
    App b(backend, bo);
    App c(backend, cy);
    FolderShelf shelf;
    StudioActions actions(*a.state, *a.avatars, &shelf);
    runTask(shelf.load(ada.id));

    // Ada saves a picture through the wizard's save.
    const QByteArray picture = fixturePicture(12);
    EXPECT_EQ(runTask(actions.saveWizard({{"main", picture}})), std::nullopt);
    EXPECT_TRUE(a.avatars->hasMain(ada.id));
    ASSERT_EQ(shelf.entries().size(), 1);

    // Bo sees it in his view of Ada; Cy can fetch nothing.
    runTask(b.avatars->refresh());
    ASSERT_TRUE(b.avatars->hasMain(ada.id));
    const std::optional<Profile> adaForBo = b.state->personById(ada.id);
    ASSERT_TRUE(adaForBo);
    // The view's services outlive the window that holds it.
    MotionBudget budget(realTimers());
    TimerFrameSource frames(realTimers());
    MotionServices motion{realClock(), realTimers(), frames, budget};
    QWidget window;
    window.resize(400, 400);
    AvatarScope::place(window, b.avatars.get());
    auto values = [](const Profile &profile) {
        return CharacterView::Values{profile, std::nullopt, 160, true, false, false, false};
    };
    auto *view = new CharacterView(values(*adaForBo), motion, &window);
    window.show();
    ASSERT_TRUE(until([&] { return view->picture() != nullptr; }));
    EXPECT_EQ(view->drawn(), nullptr);
    runTask(c.avatars->refresh());
    EXPECT_FALSE(c.avatars->hasMain(ada.id));
    EXPECT_TRUE(runTask(c.avatars->picturesOf(ada.id)).isEmpty());
    EXPECT_NE(backend.relay(cy, "GET", QStringLiteral("v2/avatar/%1/main").arg(ada.id.toLower())).status, 200);

    // Ada picks the otter: the picture is kept on her computer and leaves the relay.
    EXPECT_EQ(runTask(actions.pickAnimal(QStringLiteral("otter"))), std::nullopt);
    EXPECT_FALSE(a.avatars->hasMain(ada.id));
    ASSERT_EQ(shelf.entries().size(), 1);
    EXPECT_EQ(runTask(shelf.read(shelf.entries().first())).value("main"), picture);
    EXPECT_NE(backend.relay(bo, "GET", QStringLiteral("v2/avatar/%1/main").arg(ada.id.toLower())).status, 200);
    // Bo's next refresh draws the otter.
    ASSERT_TRUE(until([&] {
        const std::optional<Profile> seen = b.state->personById(ada.id);
        return seen && seen->character() == QLatin1String("otter");
    }));
    runTask(b.avatars->refresh());
    view->setValues(values(*b.state->personById(ada.id)));
    ASSERT_NE(view->drawn(), nullptr);
    EXPECT_EQ(view->drawn()->config().look.character(), QStringLiteral("otter"));

    // She wears the picture again from her library, and it is not kept twice.
    EXPECT_EQ(runTask(actions.use(shelf.entries().first())), std::nullopt);
    EXPECT_TRUE(a.avatars->hasMain(ada.id));
    runTask(b.avatars->refresh());
    EXPECT_EQ(runTask(b.avatars->picturesOf(ada.id)).value("main"), picture);
    EXPECT_EQ(shelf.entries().size(), 1);
}

} // namespace
