// The studio over a scripted relay in virtual time: the mode it opens in, what saving a look or
// picking an animal sends, keeping a worn picture before it is given up, the library, and pictures
// of each mode.

#include "state_test_support.h"
#include "studio_test_support.h"

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/views/avatar_image.h"
#include "app/studio/animal_friends.h"
#include "app/studio/studio_actions.h"
#include "app/studio/views/avatar_studio.h"
#include "app/studio/views/character_designer.h"
#include "app/studio/views/design_tile.h"
#include "app/studio/views/studio_screen.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/theme.h"
#include "zq_core/assets.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::statetest;
using namespace zq::studiotest;
using zq::testing::ScreenHarness;
using zq::testing::runTask;

namespace {

// Looks for a label under root whose whole text equals the given one. Visibility is judged
// relative to the window, so a label counts even before the window is shown, but not when it or a
// parent inside the window is hidden.
bool shows(const QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()) && label->text() == text)
            return true;
    }
    return false;
}

// Finds visible cards by any label inside them, not only by their heading. Callers check the
// count, so a card that was built twice shows up as 2.
QList<SettingsCard *> cardsTitled(const QWidget *root, const QString &title)
{
    QList<SettingsCard *> found;
    for (SettingsCard *card : root->findChildren<SettingsCard *>()) {
        if (card->isVisibleTo(root->window()) && shows(card, title))
            found.append(card);
    }
    return found;
}

// The wizard stands in as a plain card holding its save operation.
class FakeWizard : public SettingsCard {
public:
    // The parameter hides the member of the same name: the initializer moves the argument into the
    // member, which tests then call directly in place of a finished wizard.
    FakeWizard(StudioScreen::SavePictures save, QWidget *parent)
        : SettingsCard(QStringLiteral("Make your own picture"), QStringLiteral("The picture wizard."), parent),
          save(std::move(save))
    {
    }
    StudioScreen::SavePictures save;
};

// Joins a real AppState, AvatarStore and StudioScreen to a small relay played by answer(). The
// relay's whole memory is me, the stored profile, and worn, the uploaded poses. Tests set these
// through signIn(), build the screen with open(), act, and then check the requests sent and what
// the relay now holds.
class Studio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        // Set before a test starts the state, because the first sync is already answered from
        // here.
        scripted.route = [this](const ScriptedRequest &request) { return answer(request); };
        theme().apply(&window);
        AvatarScope::place(window, &avatars);
    }

    // Plays the relay. Writes change me and worn, and later replies are built from them, so a
    // saved look or picture comes back to the app as it would from a server that stored it.
    std::optional<ScriptedReply> answer(const ScriptedRequest &request)
    {
        const QString path = request.relayPath();
        if (path == QLatin1String("v2/sync"))
            return ScriptedReply::json(200, snapshotJson(me));
        if (path == QLatin1String("v2/profile")) {
            const QJsonObject body = request.json();
            // Merges only at the top level: a sent avatar object replaces the old one whole.
            // Traits the app leaves out are therefore gone from the reply too, which is how a save
            // that dropped them would be noticed.
            for (auto it = body.begin(); it != body.end(); ++it)
                me.insert(it.key(), it.value());
            return ScriptedReply::json(200, snapshotJson(me));
        }
        if (path == QLatin1String("v2/avatars")) {
            QJsonObject index;
            // With nothing worn the index has no entry for the user at all, rather than an entry
            // without poses.
            if (!worn.isEmpty()) {
                QJsonObject poses;
                // The hash is taken from the current bytes, so replacing a picture under the same
                // pose name also changes its entry in the index.
                for (auto it = worn.begin(); it != worn.end(); ++it)
                    poses.insert(it.key(), QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha1).toHex()));
                // The id is sent in upper case while the tests ask hasMain() with the lower-case
                // kMe, so the store has to match ids regardless of case.
                index.insert(ScriptedState::kMe.toUpper(), poses);
            }
            return ScriptedReply::json(200, index);
        }
        // Removing the main picture removes every other pose with it. This branch must come before
        // the general avatar paths only in meaning; the method keeps it apart from PUT and GET.
        if (path == QLatin1String("v2/avatar/main") && request.method == "DELETE") {
            worn.clear();
            return ScriptedReply::json(200, QJsonObject{});
        }
        if (path.startsWith(QLatin1String("v2/avatar/")) && request.method == "PUT") {
            // An upload names no user: in "v2/avatar/main" section 2 is "main". A second upload of
            // the same pose overwrites the first.
            worn.insert(path.section(QLatin1Char('/'), 2), request.body);
            // The reply's value is made from the number of poses held after the insert, "s1" for a
            // first picture, and not from the picture's content.
            return ScriptedReply::json(200, QJsonObject{{"sha", QStringLiteral("s%1").arg(worn.size())}});
        }
        if (path.startsWith(QLatin1String("v2/avatar/")) && request.method == "GET") {
            // Checked before the pose is looked up, so with failFetches set even a picture the
            // relay holds cannot be read, while the index still lists it.
            if (failFetches)
                return ScriptedReply::refusal(500, QStringLiteral("Something went wrong."));
            // A download has one more path part before the pose than an upload has, hence section
            // 3 here and section 2 in the PUT branch.
            const QString pose = path.section(QLatin1Char('/'), 3);
            if (!worn.contains(pose))
                return ScriptedReply::refusal(404, QStringLiteral("Not found."));
            ScriptedReply reply;
            reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
            reply.body = worn.value(pose);
            return reply;
        }
        return std::nullopt;
    }

    // Must run before open(): the screen takes its first mode from the profile and the picture
    // known when it is built. The ASSERTs here end only this helper, not the test that called it.
    void signIn(QJsonObject avatar, bool wearing = false)
    {
        me = profileJson(ScriptedState::kMe, QStringLiteral("Alex Rivera"), {{"avatar", avatar}});
        // Put on the relay before the refresh below, which is how the store learns that a picture
        // is worn. Tests compare against fixturePicture(1) for this reason.
        if (wearing)
            worn.insert(QStringLiteral("main"), fixturePicture(1));
        scripted.startSignedIn();
        ASSERT_EQ(scripted.state->phase(), Phase::ready);
        // The sync brings the profile only; what is worn comes from the separate avatar index. The
        // virtual clock is passed along so that the task can run against it.
        runTask(avatars.refresh(), &scripted.time);
        ASSERT_EQ(avatars.hasMain(ScriptedState::kMe), wearing);
    }

    // Call it once in a test: it installs a layout on the fixture's window, and Qt does not accept
    // a second one. The screen and the messenger belong to the window and go away with it.
    StudioScreen *open(QSize size = QSize(1180, 900), bool withLibrary = true)
    {
        window.resize(size);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        StudioScreen::Parts parts;
        if (withLibrary)
            parts.library = [this](QObject *parent) {
                // The shelf exists only once the screen has asked for its library, so tests check
                // the pointer after open(). It belongs to the parent given here.
                shelf = new FolderShelf(parent);
                // Copied once at creation. A test that wants to change this after open() has to
                // set it on the shelf itself.
                shelf->failWrites = failWrites;
                return shelf;
            };
        // Looks at realWizard when the screen asks for a wizard, so the flag has to be set before
        // that. Both kinds receive the screen's own save operation.
        parts.wizard = [this](const QString &spec, StudioScreen::SavePictures save, QWidget *parent) -> QWidget * {
            if (realWizard)
                return new AvatarStudio(spec, std::move(save), parent);
            return new FakeWizard(std::move(save), parent);
        };
        // A fixed number in place of chance, so that whatever is drawn from it comes out the same
        // in every run and the pictures can be compared.
        parts.random = [] { return 0.5; };
        QFile spec(findAsset(QStringLiteral("shared/avatar-spec.json")));
        spec.open(QIODevice::ReadOnly);
        screen = new StudioScreen(scripted.state.get(), &avatars, QString::fromUtf8(spec.readAll()), parts, motion, &window);
        column->addWidget(screen);
        messenger = new Messenger(scripted.time, &window);
        window.show();
        ScreenHarness::settle(&window);
        until([this] { return true; });
        return screen;
    }

    // Reads the newest profile write as it was sent, not as the relay stored it. At least one such
    // write must have happened, since last() needs a list that is not empty.
    QJsonObject lastAvatar() { return scripted.relay.to(QStringLiteral("v2/profile")).last().json().value("avatar").toObject(); }
    // Counts over the whole test, so a test that does several things compares with a number taken
    // beforehand.
    int deletes()
    {
        int count = 0;
        for (const ScriptedRequest &request : scripted.relay.requests())
            count += request.method == "DELETE" && request.relayPath() == QLatin1String("v2/avatar/main");
        return count;
    }

    // Declared first and so destroyed last. Its destructor waits until no relay client is left,
    // which means that whatever may still hold one, such as the store and the screen, has to go
    // before it.
    ScriptedState scripted;
    QJsonObject me;
    QMap<QString, QByteArray> worn;
    bool failFetches = false;
    bool failWrites = false;
    bool realWizard = false;
    // Asks the state for its relay at each call instead of keeping the one present at
    // construction, when nobody is signed in yet.
    AvatarStore avatars{[this] { return scripted.state->relay(); }, scripted.time};
    TimerFrameSource frames{scripted.time};
    MotionBudget budget{scripted.time};
    // Keeps to the order of declaration: the clock, the frames and the budget it is built from
    // come before it.
    MotionServices motion{scripted.time, scripted.time, frames, budget};
    FolderShelf *shelf = nullptr;
    // Declared after the store and the motion services, so the window and the screen inside it are
    // destroyed while both still exist.
    QWidget window;
    StudioScreen *screen = nullptr;
    Messenger *messenger = nullptr;
};

// Leaves the traits member out when there are none, so that a test can tell a profile without
// stored traits from one with some.
QJsonObject avatarOf(const QString &character, QJsonValue style = 0, QJsonObject traits = {})
{
    QJsonObject avatar{{"character", character}, {"style", style}};
    if (!traits.isEmpty())
        avatar.insert("traits", traits);
    return avatar;
}

// The first two cases store the same "human-3" and differ only in the picture: a worn picture
// decides for the AI mode before the character is looked at. An empty avatar falls to the animal
// mode.
TEST_F(Studio, ItOpensInTheModeTheProfileSuggests)
{
    struct Case {
        const char *name;
        QJsonObject avatar;
        bool picture;
        StudioMode mode;
    };
    const QList<Case> cases = {
        {"a picture", avatarOf("human-3"), true, StudioMode::ai},
        {"a person", avatarOf("human-3"), false, StudioMode::person},
        {"a creature", avatarOf("fox"), false, StudioMode::animal},
        {"a table animal", avatarOf("kitty"), false, StudioMode::animal},
        {"nothing stored", {}, false, StudioMode::animal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one relay and one store, so the picture of the first case must be gone
        // before the next one.
        worn.clear();
        me = profileJson(ScriptedState::kMe, "Alex", {{"avatar", c.avatar}});
        if (c.picture)
            worn.insert("main", fixturePicture(2));
        // Only the first case signs in. The later ones put their snapshot in place directly, as
        // the state is already running.
        if (!scripted.state->snapshot()) {
            scripted.startSignedIn();
        } else {
            AppStateTestAccess::setSnapshot(*scripted.state, snapshotOf(snapshotJson(me)));
        }
        // Without this the store would still answer from the index of the previous case, and the
        // "a person" case would open in the AI mode.
        runTask(avatars.refresh(), &scripted.time);
        // Built anew for each case, because it is the opening mode that is tested and not a change
        // of mode on a living screen.
        StudioScreen studio(scripted.state.get(), &avatars, QString(), {}, motion);
        EXPECT_EQ(studio.mode(), c.mode);
    }
}

// Nothing signs in here, so the state has no snapshot. The screen must then have no mode at all
// and must not draw its heading, even when shown.
TEST_F(Studio, WithoutAProfileTheScreenIsEmpty)
{
    StudioScreen studio(scripted.state.get(), &avatars, QString(), {}, motion);
    EXPECT_FALSE(studio.mode());
    studio.resize(800, 600);
    studio.show();
    EXPECT_FALSE(shows(&studio, QStringLiteral("Studio")));
}

TEST_F(Studio, AnAnimalWhoDesignsAPersonStartsFromThePresetInTheStoredStyle)
{
    signIn(avatarOf("otter", 2, {{"hairColor", "Fun colors"}, {"top", "Hoodie"}}));
    open();
    EXPECT_EQ(screen->mode(), StudioMode::animal);
    screen->choose(StudioMode::person);
    ASSERT_NE(screen->designer(), nullptr);
    // The expected look carries no traits of its own: the stored "Fun colors" and "Hoodie" are not
    // taken over. Only the style is, with the stored 2 becoming PaintStyle::stitched.
    EXPECT_EQ(screen->designer()->design().look(), CharacterLook(QStringLiteral("human-1"), PaintStyle::stitched));
}

// The style sent comes from the stored profile and not from the look, which is built without one.
// Only a whole number counts: 2 is sent as 2, while 1.5, the text "2", null and a missing member
// all become 0.
TEST_F(Studio, ASavedLookIsThreeMembersWithTheStoredWholeStyle)
{
    struct Case {
        const char *name;
        QJsonValue stored;
        int sent;
    };
    const QList<Case> cases = {
        {"absent", QJsonValue::Undefined, 0}, {"text", "2", 0}, {"fraction", 1.5, 0}, {"two", 2, 2}, {"null", QJsonValue::Null, 0}};
    signIn(avatarOf("human-2"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject avatar{{"character", "human-2"}};
        // Undefined stands for a member that is not there, which is a different case from a stored
        // null.
        if (!c.stored.isUndefined())
            avatar.insert("style", c.stored);
        // Set afresh each round, since the save of the round before has written its own avatar
        // into me.
        me.insert("avatar", avatar);
        AppStateTestAccess::setSnapshot(*scripted.state, snapshotOf(snapshotJson(me)));
        StudioActions actions(*scripted.state, avatars, nullptr);
        const CharacterLook look = CharacterLook(QStringLiteral("human-4")).withTrait("hairStyle", "Tied up (bun/ponytail/braid)");
        // The actions return the words to show on failure and nothing on success, so a false
        // result means that the save went through.
        EXPECT_FALSE(runTask(actions.saveLook(look), &scripted.time));
        const QJsonObject sent = lastAvatar();
        // QJsonObject gives its keys in sorted order, so this compares the exact set of members
        // and fails on an extra one as well.
        EXPECT_EQ(sent.keys(), (QStringList{"character", "style", "traits"}));
        EXPECT_EQ(sent.value("character").toString(), QStringLiteral("human-4"));
        EXPECT_EQ(sent.value("style"), QJsonValue(c.sent));
        const QJsonObject traits = sent.value("traits").toObject();
        // The whole person is sent, not just the one trait changed above; the loop below then
        // compares each value with the look.
        EXPECT_EQ(traits.size(), 19);
        for (const auto &[key, value] : look.choices())
            EXPECT_EQ(traits.value(key).toString(), value) << key.toStdString();
    }
}

// A change of animal replaces the character but carries the style and the stored person along.
// Trait values are sent as text whatever they were stored as: 7 becomes "7" and true becomes
// "true".
TEST_F(Studio, PickingAnAnimalKeepsThePersonTraitsInTheDescription)
{
    signIn(avatarOf("human-2", 1, {{"hairColor", "Fun colors"}, {"lucky", 7}, {"flag", true}}));
    StudioActions actions(*scripted.state, avatars, nullptr);
    EXPECT_FALSE(runTask(actions.pickAnimal("otter"), &scripted.time));
    const QJsonObject sent = lastAvatar();
    EXPECT_EQ(sent.value("character").toString(), QStringLiteral("otter"));
    EXPECT_EQ(sent.value("style").toInt(), 1);
    EXPECT_EQ(sent.value("traits").toObject(),
              (QJsonObject{{"hairColor", "Fun colors"}, {"lucky", "7"}, {"flag", "true"}}));
    // Without stored traits: the default person of "human-1".
    me.insert("avatar", avatarOf("fox"));
    // Replaces the snapshot the first pick brought back, which by now holds traits and would hide
    // this case.
    AppStateTestAccess::setSnapshot(*scripted.state, snapshotOf(snapshotJson(me)));
    EXPECT_FALSE(runTask(actions.pickAnimal("kitty"), &scripted.time));
    QJsonObject expected;
    for (const auto &[key, value] : CharacterLook(QStringLiteral("human-1")).choices())
        expected.insert(key, value);
    EXPECT_EQ(lastAvatar().value("traits").toObject(), expected);
}

// The stored character is "otter" all along, yet no tile may be selected, since the picture is
// what others see. The note appears in the two modes where the picture is not on view.
TEST_F(Studio, AWornPictureShowsTheNoteAndSelectsNoAnimal)
{
    signIn(avatarOf("otter"), true);
    open();
    EXPECT_EQ(screen->mode(), StudioMode::ai);
    EXPECT_FALSE(screen->noteShown());
    ASSERT_TRUE(until([this] { return !cardsTitled(screen, QStringLiteral("Your own picture")).isEmpty(); }));
    // The picture itself arrives a moment later; the shot waits for it.
    ASSERT_TRUE(until([this] {
        // The card may be made again meanwhile: asked afresh each time.
        const QList<SettingsCard *> cards = cardsTitled(screen, QStringLiteral("Your own picture"));
        // Anything but exactly one card gives an empty list, so the wait goes on instead of
        // reading first() from an empty one.
        const QList<AvatarImage *> pictures = cards.size() == 1 ? cards.first()->findChildren<AvatarImage *>() : QList<AvatarImage *>();
        return pictures.size() == 1 && pictures.first()->showing() == QLatin1String("uploaded");
    }));
    ScreenHarness shots(QStringLiteral("studio"), QStringLiteral("studio_screen"));
    shots.shoot(&window, QStringLiteral("ai_own_picture_no_library_yet"));
    for (StudioMode mode : {StudioMode::animal, StudioMode::person}) {
        screen->choose(mode);
        ScreenHarness::settle(&window);
        EXPECT_TRUE(screen->noteShown());
    }
    // The loop above ended in the person mode; the tiles are wanted again.
    screen->choose(StudioMode::animal);
    ScreenHarness::settle(&window);
    ASSERT_EQ(screen->animalTiles().size(), 32);
    for (DesignTile *tile : screen->animalTiles())
        EXPECT_FALSE(tile->selected()) << tile->label().toStdString();
    shots.shoot(&window, QStringLiteral("animal_while_picture_worn"));
}

TEST_F(Studio, AnAnimalTileIsSelectedForTheAnimalWorn)
{
    signIn(avatarOf("otter"));
    open();
    ASSERT_EQ(screen->animalTiles().size(), 32);
    int selected = 0;
    for (int index = 0; index < 32; ++index) {
        DesignTile *tile = screen->animalTiles()[index];
        EXPECT_EQ(tile->label(), animalFriends()[index].name);
        // Adds 1 for each selected tile. The sum checked after the loop rules out both no
        // selection and a second one, while the label check says which tile it is.
        selected += tile->selected();
        if (tile->selected()) {
            EXPECT_EQ(tile->label(), QStringLiteral("Otter"));
        }
    }
    EXPECT_EQ(selected, 1);
    // A tap saves the animal; the tile follows when the snapshot comes back.
    QTest::mouseClick(screen->animalTiles()[2], Qt::LeftButton);
    // The click only sends the save. Selection comes from the profile in the reply, so it has to
    // be waited for.
    ASSERT_TRUE(until([this] { return screen->animalTiles()[2]->selected(); }));
    EXPECT_EQ(lastAvatar().value("character").toString(), QStringLiteral("dragon"));
    scripted.time.advance(0.2);
    ScreenHarness(QStringLiteral("studio"), QStringLiteral("studio_screen")).shoot(&window, QStringLiteral("animal_selected"));
}

// Giving up a picture has to fetch it and write it to the library first. Each case breaks one of
// these two steps, and every action that would replace or remove the picture must then stop with
// the same words and leave the relay as it was.
TEST_F(Studio, APictureThatCannotBeKeptIsNeverGivenUp)
{
    signIn(avatarOf("human-2"), true);
    open();
    ASSERT_NE(shelf, nullptr);
    struct Case {
        const char *name;
        bool failFetch;
        bool failWrite;
    };
    for (const Case &c : {Case{"the fetch fails", true, false}, Case{"the library cannot write", false, true}}) {
        SCOPED_TRACE(c.name);
        // Starts each case from the same worn picture, and the refresh makes the store agree with
        // it.
        worn = {{"main", fixturePicture(1)}};
        runTask(avatars.refresh(), &scripted.time);
        ASSERT_TRUE(avatars.hasMain(ScriptedState::kMe));
        failFetches = c.failFetch;
        shelf->failWrites = c.failWrite;
        const int before = deletes();
        const StudioActions &actions = *screen->actions();
        EXPECT_EQ(runTask(actions.saveLook(CharacterLook("human-0")), &scripted.time), StudioActions::keepFailedText());
        EXPECT_EQ(runTask(actions.leavePicture(), &scripted.time), StudioActions::keepFailedText());
        EXPECT_EQ(runTask(actions.saveWizard({{"main", fixturePicture(9)}}), &scripted.time), StudioActions::keepFailedText());
        // The entry is an empty one. The keep-failed words come back all the same, so keeping the
        // worn picture is tried before the chosen entry matters.
        EXPECT_EQ(runTask(actions.use(ShelvedAvatar{}), &scripted.time), StudioActions::keepFailedText());
        EXPECT_EQ(deletes(), before) << "no delete reached the relay";
        // A delete is not the only way to lose the picture: an upload under "main" would overwrite
        // it, and picture 9 would be found here.
        EXPECT_EQ(worn.value("main"), fixturePicture(1)) << "nothing was uploaded over it";
        // The animal goes on; the picture simply stays.
        EXPECT_FALSE(runTask(actions.pickAnimal("otter"), &scripted.time));
        EXPECT_EQ(lastAvatar().value("character").toString(), QStringLiteral("otter"));
        EXPECT_EQ(deletes(), before);
        EXPECT_TRUE(avatars.hasMain(ScriptedState::kMe));
        // A failed attempt must not leave an entry behind either.
        EXPECT_TRUE(shelf->entries().isEmpty());
    }
    // The designer shows the same words and keeps the edit.
    failFetches = true;
    // The shelf still refuses writes from the last case, so in this part both steps fail.
    screen->choose(StudioMode::person);
    ScreenHarness::settle(&window);
    CharacterDesign &design = screen->designer()->design();
    design.surprise();
    runTask(design.save(), &scripted.time);
    EXPECT_EQ(design.error(), StudioActions::keepFailedText());
    // Still dirty means the edit was not taken as saved, and the user can try again without making
    // it anew.
    EXPECT_TRUE(design.dirty());
    scripted.time.advance(6);
    ScreenHarness(QStringLiteral("studio"), QStringLiteral("studio_screen")).shoot(&window, QStringLiteral("person_keep_failed"));
}

// Follows one picture round: saved to the shelf, removed from the relay, then worn again from the
// shelf.
TEST_F(Studio, SavingALookKeepsTheWornPictureFirstThenRemovesIt)
{
    signIn(avatarOf("human-2"), true);
    open();
    ASSERT_NE(shelf, nullptr);
    screen->choose(StudioMode::person);
    ScreenHarness::settle(&window);
    ASSERT_NE(screen->designer(), nullptr);
    CharacterDesign &design = screen->designer()->design();
    // Changes the design, so that there is something to save.
    design.surprise();
    runTask(design.save(), &scripted.time);
    EXPECT_FALSE(design.error());
    EXPECT_EQ(deletes(), 1);
    EXPECT_FALSE(avatars.hasMain(ScriptedState::kMe));
    ASSERT_EQ(shelf->entries().size(), 1);
    // Compares the kept bytes with the ones worn at the start. The relay has already dropped its
    // copy, so this is the only one left.
    EXPECT_EQ(runTask(shelf->read(shelf->entries().first())).value("main"), fixturePicture(1));
    // Wearing it again puts it back, and does not keep a second copy.
    screen->choose(StudioMode::ai);
    ScreenHarness::settle(&window);
    EXPECT_EQ(cardsTitled(screen, QStringLiteral("Your AI avatars")).size(), 1);
    EXPECT_FALSE(runTask(screen->actions()->use(shelf->entries().first()), &scripted.time));
    EXPECT_EQ(worn.value("main"), fixturePicture(1));
    // Still one entry: nothing was worn when it was put on, and putting it on does not add it
    // again.
    EXPECT_EQ(shelf->entries().size(), 1);
}

TEST_F(Studio, TheLibraryCardGoesWithItsLastPictureAndIgnoresTapsWhileBusy)
{
    signIn(avatarOf("fox"));
    open();
    screen->choose(StudioMode::ai);
    auto *wizard = dynamic_cast<FakeWizard *>(screen->wizard());
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(cardsTitled(screen, QStringLiteral("Your AI avatars")).isEmpty());
    ScreenHarness shots(QStringLiteral("studio"), QStringLiteral("studio_screen"));
    shots.shoot(&window, QStringLiteral("ai_without_library"));

    // The wizard's save wears the picture and keeps it.
    EXPECT_FALSE(runTask(wizard->save({{"main", fixturePicture(3)}}), &scripted.time));
    EXPECT_EQ(worn.value("main"), fixturePicture(3));
    ASSERT_TRUE(until([this] { return cardsTitled(screen, QStringLiteral("Your AI avatars")).size() == 1; }));
    EXPECT_EQ(cardsTitled(screen, QStringLiteral("Your own picture")).size(), 1);
    // A second picture replaces it; the first is kept once.
    EXPECT_FALSE(runTask(wizard->save({{"main", fixturePicture(4)}}), &scripted.time));
    // Two entries and not three: picture 3 was kept when the wizard saved it, so keeping it again
    // before picture 4 replaces it must not add a copy.
    ASSERT_TRUE(until([this] { return shelf->entries().size() == 2; }));
    ScreenHarness::settle(&window);
    shots.shoot(&window, QStringLiteral("ai_with_library"));

    // While an upload runs the library tiles do not react.
    SettingsCard *library = cardsTitled(screen, QStringLiteral("Your AI avatars")).first();
    QList<QAbstractButton *> tiles;
    for (QAbstractButton *button : library->findChildren<QAbstractButton *>()) {
        // Other buttons may sit in the card as well, so the tiles are picked out by the start of
        // their accessible name.
        if (button->accessibleName().startsWith(QStringLiteral("Saved avatar")))
            tiles.append(button);
    }
    ASSERT_EQ(tiles.size(), 2);
    // Uploads now get no answer, which holds the store in its busy state. Everything else is
    // answered as before.
    scripted.relay.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
        if (request.method == "PUT" && request.relayPath().startsWith("v2/avatar/"))
            return ScriptedReply::silent();
        return answer(request);
    };
    // The two saves above already sent requests to this path, so the wait below needs a number to
    // compare with.
    const int before = scripted.relay.count("v2/avatar/main");
    // Started but not run to its end, because the tap has to fall in the middle of it.
    auto upload = avatars.upload({{"main", fixturePicture(5)}});
    ASSERT_TRUE(until([this] { return avatars.busy(); }));
    // The upload's own request reaches the server before the tap is counted against it: busy comes
    // first, and on a loaded machine its request can still be on the way.
    ASSERT_TRUE(until([&] { return scripted.relay.count("v2/avatar/main") > before; }));
    ScreenHarness::settle(&window);
    const int puts = scripted.relay.count("v2/avatar/main");
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    ScreenHarness::settle(&window);
    // A tile that reacted would have sent a request of its own to this path.
    EXPECT_EQ(scripted.relay.count("v2/avatar/main"), puts);
    scripted.relay.route = [this](const ScriptedRequest &request) { return answer(request); };

    // Removing every kept picture hides the card; a refused removal says so.
    shelf->failRemoves = true;
    EXPECT_EQ(runTask(screen->actions()->removeSaved(shelf->entries().first()), &scripted.time),
              QStringLiteral("Could not remove that avatar."));
    shelf->failRemoves = false;
    // Each removal takes an entry off the list, so the first one is read again every round.
    while (!shelf->entries().isEmpty())
        EXPECT_FALSE(runTask(screen->actions()->removeSaved(shelf->entries().first()), &scripted.time));
    ScreenHarness::settle(&window);
    EXPECT_TRUE(cardsTitled(screen, QStringLiteral("Your AI avatars")).isEmpty());
}

TEST_F(Studio, PicturesOfMakeWithAiWithTheWizard)
{
    signIn(avatarOf("fox"), true);
    // Set before open(), where the screen is built and may already ask for its wizard.
    realWizard = true;
    open(QSize(1180, 1300));
    ASSERT_NE(shelf, nullptr);
    // Added after open(), which creates the shelf. Pictures 6 and 7 differ from the worn picture
    // 1, so the worn card and the library card appear together.
    runTask(shelf->add(ScriptedState::kMe, {{"main", fixturePicture(6)}}));
    runTask(shelf->add(ScriptedState::kMe, {{"main", fixturePicture(7)}}));
    ScreenHarness::settle(&window);
    ASSERT_NE(dynamic_cast<AvatarStudio *>(screen->wizard()), nullptr);
    EXPECT_EQ(cardsTitled(screen, QStringLiteral("Your own picture")).size(), 1);
    EXPECT_EQ(cardsTitled(screen, QStringLiteral("Your AI avatars")).size(), 1);
    ScreenHarness(QStringLiteral("studio"), QStringLiteral("studio_screen")).shoot(&window, QStringLiteral("ai_picture_library_wizard"));
}

TEST_F(Studio, PicturesOfThePersonModeWideAndNarrow)
{
    signIn(avatarOf("human-3"));
    ScreenHarness shots(QStringLiteral("studio"), QStringLiteral("studio_screen"));
    open(QSize(1180, 1100));
    scripted.time.advance(6);
    shots.shoot(&window, QStringLiteral("person_wide"));
    // Narrows the same window instead of building a second screen, so the layout has to adapt
    // while it is in use.
    window.resize(900, 1100);
    ScreenHarness::settle(&window);
    scripted.time.advance(0.2);
    shots.shoot(&window, QStringLiteral("person_900"));
}

} // namespace
