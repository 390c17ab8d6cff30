// Pictures of the home screen and the chat in their named states, for a person to look at
// (build/pictures/screens/home/), with the checks that matter in each.

#include "state_test_support.h"

#include "app/avatars/avatar_scope.h"
#include "app/avatars/avatar_store.h"
#include "app/avatars/views/avatar_image.h"
#include "app/avatars/views/presence_dot.h"
#include "app/chats/views/chat_chip.h"
#include "app/chats/views/conversation_view.h"
#include "app/chats/views/friend_chat.h"
#include "app/chats/views/picker_tile.h"
#include "app/avatars/views/avatar_provider.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/toggle_switch.h"
#include "app/chats/views/gesture_stage.h"
#include "app/chats/views/time_pickers.h"
#include "app/friends/views/add_friend_panel.h"
#include "app/friends/views/requests_section.h"
#include "app/friends/views/circle_chat.h"
#include "app/companion/views/app_host_view.h"
#include "app/tests/panel_sizes.h"
#include "app/ui/controls/hairline.h"
#include "app/home/views/friend_row.h"
#include "app/settings/views/settings_screen.h"
#include "app/home/views/home_screen.h"
#include "app/home/views/home_sidebar.h"
#include "app/home/views/nav_button.h"
#include "app/services/central_state_of.h"
#include "app/services/scheduled_sends.h"
#include "app/state/nav.h"
#include "app/ui/controls/messenger.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_motion/motion_budget.h"
#include "zq_scenes/ui/spark_player.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "app/studio/views/studio_screen.h"
#include "app/studio/views/character_designer.h"
#include "app/watch/views/couch_screen.h"
#include "app/watch/watch_center.h"
#include "app/zorli/views/zorli_screen.h"
#include "zq_core/secure_store.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"
#include "zq_zorli/prefs_chat.h"
#include "zq_zorli/prefs_settings.h"
#include "zq_zorli/secure_vault.h"
#include "zq_zorli/zorli_listenable.h"
#include "zq_zorli/zorli_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::statetest;
using zq::testing::ScreenHarness;
using zq::testing::runTask;

namespace zq::testing {
// Declared by hand instead of through a header, so the name, namespace and parameter have to match
// the definition or the program does not link.
void themeWindow(QWidget *window);
}

namespace {

// Each id stands for one kind of friend in everyMark(): Mia is the pinned partner, kLong has a
// name of 299 characters, kHostile has markup in the name, and kRtl mixes right-to-left text with
// a joined emoji.
const QString kMia = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
const QString kLong = QStringLiteral("dddddddd-0000-4000-8000-000000000004");
const QString kHostile = QStringLiteral("eeeeeeee-0000-4000-8000-000000000005");
const QString kRtl = QStringLiteral("ffffffff-0000-4000-8000-000000000006");

QJsonObject look(const QString &character)
{
    return {{"character", character}, {"style", 0}};
}

// Builds a signed-in home screen on a scripted server. A test fills `moments`, then calls start(),
// which packs them into `snapshot`, signs in against it and builds the window. Later changes to
// `snapshot` or `refuse` take effect with the next request, because the route reads both members
// when it answers.
class HomePictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        // A fixed local time, 17:05 on 3 March 2026, keeps times and day names in the pictures the
        // same from run to run; the "On 4 Mar" check below depends on it.
        scripted.time.setNow(QDateTime(QDate(2026, 3, 3), QTime(17, 5)).toSecsSinceEpoch());
        scripted.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            if (request.path.endsWith("v2/sync"))
                return ScriptedReply::json(200, snapshot);
            // One flag turns each send into a 403 with the server's own words, which is how the
            // error strip is brought up.
            if (request.path.endsWith("v2/moments"))
                return refuse ? ScriptedReply::refusal(403, "You can only send to friends.", "not_friends")
                              : ScriptedReply::json(200, QJsonObject{});
            return std::nullopt;
        };
    }

    // `beforeHome` gives the services their optional parts once the state is signed in.
    void start(const QList<QJsonObject> &friends, QJsonObject extra = {}, const std::function<void()> &beforeHome = {})
    {
        QJsonObject me = profileJson(ScriptedState::kMe, "Alex Rivera",
                                     {{"email", "alex.rivera@example.com"}, {"avatar", look("human-1")}});
        // Has to be ready before the sign-in, since the first sync is answered from it. The
        // moments are copied in here, so appending to `moments` afterwards changes nothing until
        // the snapshot is built again.
        snapshot = snapshotJson(me, friends, moments, extra);
        scripted.startSignedIn();
        ASSERT_EQ(scripted.state->phase(), Phase::ready);
        central = std::make_unique<CentralStateOf<AppState>>(*scripted.state);
        scheduled = std::make_unique<ScheduledSends>(prefs, *central, scripted.time, scripted.time);
        services.clock = &scripted.time;
        services.timers = &scripted.time;
        services.state = scripted.state.get();
        services.nav = &nav;
        services.devicePrefs = &devicePrefs;
        services.scheduledSends = scheduled.get();
        services.avatarStore = &avatars;
        // Runs after the state is signed in and before HomeScreen is built from the services, so a
        // part set here is there when the screen is constructed.
        if (beforeHome)
            beforeHome();
        window.resize(1040, 720);
        zq::testing::themeWindow(&window); // as the app's root does
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        AvatarScope::place(window, &avatars);
        home = new HomeScreen(services, &window);
        column->addWidget(home);
        messenger = new Messenger(scripted.time, &window);
    }

    void TearDown() override
    {
        // The screen goes while the services, state and clock it was built on still exist. A test
        // that has deleted it already leaves a null pointer, and deleting that does nothing.
        delete home;
        if (scheduled)
            scheduled->dispose();
    }

    // Five friends who between them cover the marks and the awkward names: online or not, three
    // moods, a birthday, 23 characters repeated 13 times (299), HTML, and Arabic with a family
    // emoji.
    QList<QJsonObject> everyMark()
    {
        return {
            profileJson(kMia, "Mia", {{"online", true}, {"mood", "happy"}, {"birthdayToday", true}, {"avatar", look("human-4")}}),
            profileJson(ScriptedState::kFriend, "Sam", {{"mood", "sad"}, {"avatar", look("otter")}}),
            profileJson(kLong, QString("Bartholomew-Maximilian ").repeated(13), {{"mood", "plans"}, {"avatar", look("panda")}}),
            profileJson(kHostile, "<b>bold</b> <img src=x> & co", {{"online", true}, {"avatar", look("cat")}}),
            profileJson(kRtl, "مرحبا بالعالم 👩‍👩‍👧", {{"avatar", look("kitty")}}),
        };
    }

    // Partner adds the heart to Mia's row and brings the partner look to her chat; pinned puts her
    // row first.
    QJsonObject preferences()
    {
        return {{"chatPreferences", QJsonArray{QJsonObject{{"kind", "friend"}, {"target", kMia}, {"partner", true}, {"pinned", true}}}}};
    }

    // Members are destroyed in reverse order, so the state and its clock, declared first, outlive
    // the services, the window and what hangs in it. `prefs` likewise stands before `devicePrefs`,
    // which is built on it. Keep that order when adding members.
    ScriptedState scripted;
    QJsonObject snapshot;
    QList<QJsonObject> moments;
    bool refuse = false;
    MemoryPrefs prefs;
    DevicePrefs devicePrefs{prefs};
    Nav nav;
    // The supplier hands out a null relay client, so this store has no relay to talk to.
    AvatarStore avatars{[] { return std::shared_ptr<RelayClient>(); }, scripted.time};
    std::unique_ptr<CentralStateOf<AppState>> central;
    std::unique_ptr<ScheduledSends> scheduled;
    AppServices services;
    QWidget window;
    HomeScreen *home = nullptr;
    Messenger *messenger = nullptr;
    ScreenHarness shots{"home", "home"};
};

} // namespace

TEST_F(HomePictures, WelcomeAndEmptyHint)
{
    start({});
    EXPECT_EQ(home->showing(), "welcome");
    shots.shoot(&window, "welcome");
}

TEST_F(HomePictures, SidebarWithEveryMarkAndTheEmptyHint)
{
    // Switches "always on" off for Sam alone and before the home is built, so the loop below can
    // check that his row starts with its switch off.
    runTask(devicePrefs.update(devicePrefs.settings().copyWith(
        {.visibility = devicePrefs.settings().visibility().withAlwaysOn(ScriptedState::kFriend, false)})));
    start(everyMark(), preferences());
    // There are friends but none is selected, which is a different state from the welcome shown
    // when there are no friends at all.
    ASSERT_EQ(home->showing(), "empty");
    const QList<FriendRow *> rows = home->sidebar()->rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0]->values().name, "Mia"); // pinned first
    // The three marks come from Mia's happy mood, her birthday today and the partner preference,
    // in that order.
    EXPECT_TRUE(rows[0]->title().endsWith("😊 🎂 ♥"));
    for (FriendRow *row : rows) {
        // The 299-character name has to be shortened for its row. QString::size() counts UTF-16
        // units, so an emoji can take two or more of the 34 allowed.
        EXPECT_LE(row->values().name.size(), 32 + 2);
        EXPECT_FALSE(row->alwaysOnSwitch()->toolTip().contains("<b>")); // escaped: never rich text
        if (row->values().profile.id() == ScriptedState::kFriend) {
            EXPECT_FALSE(row->alwaysOnSwitch()->value());
        }
    }
    const QImage picture = shots.shoot(&window, "sidebar_marks");
    // The sidebar stays 280 wide whatever the names.
    EXPECT_EQ(home->sidebar()->width(), 280);
    EXPECT_EQ(picture.width(), 1040);
    // At a ratio of 1.5 every separator of the sidebar is one row of device pixels, wherever it sits.
    const QImage fractional = ScreenHarness::render(&window, 1.5);
    // Saved beside the ordinary picture, as the same name with "@1.5x" before the extension.
    fractional.save(shots.pathOf("sidebar_marks").replace(".png", "@1.5x.png"));
    const QColor divider(0xE4, 0xDC, 0xE1); // the theme's divider (its header clashes with the scenes' here)
    const QList<Hairline *> lines = home->sidebar()->findChildren<Hairline *>();
    // Makes sure there are lines to look at, as the loop would pass on an empty list.
    EXPECT_GE(lines.size(), 3);
    for (const Hairline *line : lines) {
        // Upright separators and hidden ones are left out; the scan below only suits a horizontal
        // line one unit high.
        if (!line->isVisible() || line->height() != 1)
            continue;
        const QPoint middle = line->mapTo(&window, QPoint(line->width() / 2, 0));
        int rows = 0;
        // A line at y = 101 lies at 151.5 device pixels, which becomes 151, so rows 148 to 154 are
        // read. Three rows either way catch the line however it was rounded. A count of 0 means
        // its colour was blended with the ground, and 2 means it was drawn too thick.
        for (int y = int(middle.y() * 1.5) - 3; y <= int(middle.y() * 1.5) + 3; ++y)
            rows += fractional.pixelColor(int(middle.x() * 1.5), y).rgb() == divider.rgb() ? 1 : 0;
        EXPECT_EQ(rows, 1) << "the line at " << middle.y();
    }
}

TEST_F(HomePictures, ChatsOfEveryKind)
{
    const double now = scripted.time.now();
    // M1 falls on the day before (16:55 on 2 March), the next three within the last hour, and M5
    // has 0 for a date, which has to count as no date and not as 1 January 1970. The texts bring
    // emoji, long wrapping lines, markup and right-to-left words into the bubbles.
    moments = {
        momentJson("M1", kMia, ScriptedState::kMe, now - 86400 - 600, {{"gesture", "wave"}, {"text", "morning! ☀️"}}),
        momentJson("M2", ScriptedState::kMe, kMia, now - 3600, {{"gesture", "hug"}, {"tone", "partner"}, {"text", "miss you"}}),
        momentJson("M3", kMia, ScriptedState::kMe, now - 60, {{"gesture", "wave"}, {"surprise", "lanterns"}, {"text", QString("long words ").repeated(20)}}),
        momentJson("M4", ScriptedState::kMe, kMia, now - 30, {{"gesture", "wave"}, {"text", "<i>not italic</i> مرحبا"}}),
        momentJson("M5", kMia, ScriptedState::kMe, 0, {{"gesture", "hug"}, {"text", "no date"}}),
    };
    start(everyMark(), preferences());

    // All the moments are with Mia, so Sam's chat is empty. The FriendChat fetched here is used
    // again after each later selection.
    scripted.state->select(ScriptedState::kFriend);
    QApplication::processEvents();
    FriendChat *chat = home->chat();
    ASSERT_TRUE(chat);
    shots.shoot(&window, "chat_empty");

    scripted.state->select(kMia);
    QApplication::processEvents();
    ASSERT_EQ(chat->conversation().bubbles().size(), 5);
    for (const BubbleLines &bubble : chat->conversation().bubbles()) {
        if (bubble.text == "no date") {
            EXPECT_EQ(bubble.time, ""); // no date: no "1/1 …"
        }
    }
    shots.shoot(&window, "chat_partner_bubbles");

    // The error strip.
    refuse = true;
    // The greeting is refused with the 403 of the route, and the state keeps the server's sentence
    // as its error.
    runTask(chat->sendGreeting(*scripted.state->catalogue().gesture("hug")));
    QApplication::processEvents();
    EXPECT_EQ(scripted.state->error(), std::optional<QString>("You can only send to friends."));
    shots.shoot(&window, "chat_error");

    // The notice and planned strips, the Sparks tab.
    refuse = false;
    // The same greeting now goes through, which gives the state a notice for the next picture.
    runTask(chat->sendGreeting(*scripted.state->catalogue().gesture("hug")));
    ASSERT_TRUE(scripted.state->notice());
    // A result that converts to false means the Spark was accepted; the single planned chip
    // checked below confirms it.
    EXPECT_FALSE(runTask(scheduled->add(*scripted.state->selected(), "lanterns", "later",
                                        scripted.time.localNow().addDays(2))));
    chat->setTab(1);
    // One day after 3 March is what makes the chip read "On 4 Mar, ". This is the time chosen for
    // the next send, apart from the Spark already planned for two days ahead.
    chat->setPlanned(scripted.time.localNow().addDays(1));
    chat->setPreview(true);
    QApplication::processEvents();
    ASSERT_EQ(chat->plannedChips().size(), 1);
    EXPECT_TRUE(chat->sendLaterChip()->text().startsWith("On 4 Mar, "));
    shots.shoot(&window, "chat_notice_planned_sparks");

    // A friend who is not the partner: plum tiles, no partner-only greetings.
    scripted.state->select(kHostile);
    // The chat was left on the Sparks tab above, so it goes back to the greetings before their
    // tiles are examined.
    chat->setTab(0);
    QApplication::processEvents();
    for (PickerTile *tile : chat->greetingTiles())
        EXPECT_FALSE(tile->highlighted());
    shots.shoot(&window, "chat_friend_greetings");
}

TEST_F(HomePictures, StageMidHugAndThePickers)
{
    const double now = scripted.time.now();
    // Only an old wave is there at the start, so the hug added later arrives as something new
    // while the chat is open and the stage plays it.
    moments = {momentJson("M1", kMia, ScriptedState::kMe, now - 60, {{"gesture", "wave"}})};
    start(everyMark(), preferences());
    scripted.state->select(kMia);
    QApplication::processEvents();
    FriendChat *chat = home->chat();
    ASSERT_TRUE(chat);
    moments.append(momentJson("M2", kMia, ScriptedState::kMe, now, {{"gesture", "hug"}}));
    // snapshotJson starts from nothing, so friends and preferences are passed again; without the
    // preferences Mia would stop being the partner in the middle of the test. The profile is taken
    // over from the snapshot before.
    snapshot = snapshotJson(snapshot.value("profile").toObject(), everyMark(), moments, preferences());
    // Moving the clock lets the state sync again. The reply comes through the event loop, hence
    // the wait for the second bubble before the stage is asked what it plays.
    scripted.time.advance(2);
    ASSERT_TRUE(until([&] { return chat->conversation().bubbles().size() == 2; }));
    ASSERT_TRUE(chat->stage().play().gestureOf(kMia));
    // Far enough into the hug for the two characters to be caught in the middle of it, not at
    // rest.
    scripted.time.advance(1.2);
    ScreenHarness stage("home", "stage");
    // The chat only lends its stage as const, while shoot() needs a widget it can draw.
    stage.shoot(const_cast<GestureStage *>(&chat->stage()), "mid_hug");

    // The task stays pending while its sheet is open. It is kept in a variable so the picture can
    // be taken first and the answer collected after the sheet is finished.
    auto dayPicked = TimePickers::date(chat, QDate(2026, 3, 3), QDate(2026, 3, 3), QDate(2027, 3, 3));
    QApplication::processEvents();
    shots.shoot(&window, "picker_day");
    for (Sheet *sheet : window.findChildren<Sheet *>())
        sheet->finish(Sheet::cancelled);
    // A cancelled sheet has to give no date at all, not the date it opened with.
    EXPECT_FALSE(runTask(std::move(dayPicked)));
    auto timePicked = TimePickers::time(chat, QTime(18, 5));
    QApplication::processEvents();
    shots.shoot(&window, "picker_time");
    // Finishing with 1 accepts the picker untouched, so the answer is the 18:05 it was opened
    // with.
    for (Sheet *sheet : window.findChildren<Sheet *>())
        sheet->finish(1);
    EXPECT_EQ(runTask(std::move(timePicked)), std::optional<QTime>(QTime(18, 5)));
}

TEST_F(HomePictures, ASparkOverTheHome)
{
    start(everyMark(), preferences());
    scripted.state->select(kMia);
    QApplication::processEvents();
    const Spark lanterns = *scripted.state->catalogue().spark("lanterns");
    SparkPlayer::Fields fields;
    fields.spark = lanterns;
    fields.note = "for you";
    // The first friend of everyMark() is Mia, the one whose chat is open underneath.
    fields.avatar = avatarProvider(Profile(everyMark()[0]));
    auto *player = new SparkPlayer(fields, scripted.time, scripted.time, &window);
    // The player is in no layout, so it is sized by hand to cover the whole window.
    player->setGeometry(window.rect());
    player->show();
    scripted.time.advance(1.5);
    QApplication::processEvents();
    shots.shoot(&window, "spark_over_home");
}

namespace {

// A message of 120 characters of long words and emoji, as the pictures of every screen carry.
QString longMessage()
{
    const QString words = QStringLiteral("Extraordinarily 🌙 wonderful-unbelievable 🦉 neighbourhood-celebrations 🎉 "
                                         "tomorrowevening 💜 incomprehensibilities ✨ everybody");
    // The cut counts UTF-16 units, in which most of these emoji take two. The chat size test
    // asserts that exactly 120 come out, so a shorter text here would fail there.
    return words.left(120);
}

// The visible widgets of a column, each against the next: none overlaps another.
void expectApart(QWidget *column)
{
    // Each visible widget is compared with all those placed before it, which covers every pair
    // once. Layout items without a widget, such as spacers, are passed over, as are hidden
    // widgets, whose geometry may be out of date.
    QList<QRect> placed;
    QList<QString> names;
    for (int i = 0; i < column->layout()->count(); ++i) {
        QWidget *widget = column->layout()->itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        for (int j = 0; j < placed.size(); ++j)
            EXPECT_FALSE(placed[j].intersects(widget->geometry()))
                << names[j].toStdString() << " and " << widget->metaObject()->className();
        // QRect::right() is the last column inside the rectangle: a widget at x = 0 and 300 wide
        // ends at 299, which is as far as a column 300 wide allows.
        EXPECT_LE(widget->geometry().right(), column->width() - 1) << widget->metaObject()->className();
        placed.append(widget->geometry());
        names.append(QString::fromLatin1(widget->metaObject()->className()));
    }
}

QString fileText(const QString &relative)
{
    // Paths are relative to the source tree, so the tests read the same asset files wherever they
    // are run from. A file that does not open gives an empty string.
    QFile file(QDir(zq::testing::sourceDir()).filePath(relative));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The assistant with the hosted service connected and one exchange of long words behind it.
struct ZorliRig {
    explicit ZorliRig(VirtualTime &time, QList<ZorliFriend> friends) : time(time)
    {
        // The store gets real rules and settings but stubbed ways out: sending does nothing, the
        // token is a fixed word, and each request is answered with the long message. No network is
        // needed.
        store = std::make_unique<ZorliStore>(ZorliStore::Parts{
            .rules = rules,
            .settings = settings,
            .vault = vault,
            .memory = chat,
            .friends = [friends] { return friends; },
            .accountId = [] { return std::optional<QString>(QStringLiteral("me")); },
            .userName = [] { return QStringLiteral("Alex"); },
            .send = [](QString, QString) -> QCoro::Task<void> { co_return; },
            .token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
            .run = [](ZorliRequest) -> QCoro::Task<ZorliReply> { co_return ZorliReply{longMessage(), 48}; },
        });
        // Order matters: the store is initialised, then connected to the hosted service, and only
        // then given a message. That one message and its reply are the two entries the screen test
        // counts.
        runTask(store->init(), &time, {5, 20000});
        runTask(store->connectHosted(), &time, {5, 20000});
        runTask(store->handle(longMessage()), &time, {5, 20000});
        listenable = std::make_unique<ZorliListenable>(*store);
    }

    VirtualTime &time;
    // The store and the listenable come last so that they are destroyed first, before the
    // preferences, vault and rules they were built from. The listenable in turn goes before the
    // store it refers to.
    MemoryPrefs prefs;
    MemorySecureStore secure;
    PrefsChat chat{prefs};
    PrefsSettings settings{prefs};
    SecureVault vault{secure};
    ZorliRules rules = ZorliRules::fromJson(fileText(QStringLiteral("assets/shared/zorli.json")));
    std::unique_ptr<ZorliStore> store;
    std::unique_ptr<ZorliListenable> listenable;
};

// Nothing a person reads is cut: a one-line label fits its box or ends in an ellipsis, and no
// visible control reaches past the page's sides.
void expectWhole(QWidget *page)
{
    const QRect room = page->rect();
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        // isVisibleTo(page) asks whether the widget would show if the page did, so the check does
        // not depend on the window being on screen.
        if (!widget->isVisibleTo(page) || widget->width() <= 0)
            continue;
        const QString name = QString::fromLatin1(widget->metaObject()->className()) + " " + widget->accessibleName();
        const QRect at(widget->mapTo(page, QPoint(0, 0)), widget->size());
        // A strip that scrolls sideways only may reach past when it has a scrollbar to reach it by;
        // inside an area that scrolls down only the sideways extent counts.
        QScrollArea *strip = nullptr;
        // Climbs to the nearest scroll area whose vertical bar is always off, which marks a
        // sideways strip. Areas that scroll down are passed by, so their contents are still held
        // to the page's sides.
        for (QWidget *up = widget->parentWidget(); up && up != page && !strip; up = up->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(up); area && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                strip = area;
        if (strip) {
            // With its horizontal bar off as well, the strip offers no bar to reach hidden parts
            // by, so everything in it has to lie within its viewport.
            if (strip->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
                const QRect view(strip->viewport()->mapTo(page, QPoint(0, 0)), strip->viewport()->size());
                EXPECT_GE(at.left(), view.left()) << name.toStdString() << " out of its strip's view";
                EXPECT_LE(at.right(), view.right()) << name.toStdString() << " out of its strip's view";
            }
            // What sits in a strip is measured against the strip alone; the page's sides and the
            // label width below do not apply to it.
            continue;
        }
        EXPECT_GE(at.left(), room.left()) << name.toStdString();
        EXPECT_LE(at.right(), room.right()) << name.toStdString();
        auto *label = qobject_cast<QLabel *>(widget);
        // The width of one line says nothing about labels that wrap, use rich text or hold several
        // lines, so they are left out.
        if (!label || label->wordWrap() || label->textFormat() == Qt::RichText || label->text().isEmpty() ||
            label->text().contains('\n'))
            continue;
        const int wide = label->fontMetrics().horizontalAdvance(label->text());
        // The margin counts on both sides: a label 100 wide with a margin of 4 has 92 for its
        // text, and one pixel of rounding is let through. Shortened labels pass because text()
        // already holds the version with the ellipsis.
        const int inner = label->contentsRect().width() - 2 * label->margin();
        EXPECT_LE(wide, inner + 1) << name.toStdString() << ": " << label->text().toStdString();
    }
}

} // namespace

TEST_F(HomePictures, TheChatKeepsItsPartsApartAtEverySizeThePanelAllows)
{
    const double now = scripted.time.now();
    // Six messages a second apart, the friend writing the even ones and this account the odd ones,
    // so long bubbles stand on both sides.
    for (int i = 0; i < 6; ++i)
        moments.append(momentJson(QString("L%1").arg(i), i % 2 ? ScriptedState::kMe : kLong,
                                  i % 2 ? kLong : ScriptedState::kMe, now - 600 + i, {{"gesture", "wave"}, {"text", longMessage()}}));
    start(everyMark(), preferences());
    scripted.state->select(kLong);
    QApplication::processEvents();
    FriendChat *chat = home->chat();
    ASSERT_TRUE(chat);
    ASSERT_EQ(longMessage().size(), 120);
    ScreenHarness sized("home", "chat_sizes");
    // The smallest panel (720 by 520, less its 34-high title bar), a small window, and a large one.
    for (const QSize &size : {QSize(720, 486), QSize(720, 520), QSize(900, 600), QSize(1440, 866)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        ScreenHarness::settle(&window);
        auto *pane = chat->findChild<QScrollArea *>("chatPane");
        ASSERT_TRUE(pane);
        QWidget *body = pane->widget();
        // Run at each size on the column inside the scroll area, where parts squeezed for height
        // would start to cover one another.
        expectApart(body);
        QWidget *header = body->layout()->itemAt(0)->widget();
        ASSERT_TRUE(header);
        // Only direct children, because their geometry is in the header's own coordinates and can
        // be compared with its rectangle as it is.
        for (QWidget *part : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (part->isVisible()) {
                EXPECT_TRUE(header->rect().contains(part->geometry())) << part->metaObject()->className();
            }
        }
        // The long name ends in an ellipsis instead of being cut.
        auto *name = chat->findChild<QLabel *>();
        for (QLabel *label : chat->findChildren<QLabel *>())
            if (label->accessibleName() == "Friend name")
                name = label;
        // The accessible description carries the full name and text() what is drawn. An ellipsis
        // is demanded only where the full name is wider than the label, so a window wide enough
        // for it passes too.
        if (name->fontMetrics().horizontalAdvance(name->accessibleDescription()) > name->width()) {
            EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
        }
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
        // Room for a short name beside the header's controls.
        EXPECT_GE(name->width(), 100);
        // The conversation keeps room for its newest lines.
        EXPECT_GE(chat->conversation().height(), 100);
        // The stage gives way before the pane has to scroll.
        if (pane->verticalScrollBar()->maximum() > 0) {
            EXPECT_FALSE(chat->stage().isVisible());
        }
        sized.shoot(&window, QString("%1x%2").arg(size.width()).arg(size.height()));
    }
    window.resize(1040, 720);
    ScreenHarness::settle(&window);
    // Back in a roomy window the stage has to return at its full height; hiding it in the small
    // sizes must not stick.
    EXPECT_TRUE(chat->stage().isVisible());
    EXPECT_EQ(chat->stage().height(), GestureStage::kHeight);
}

TEST_F(HomePictures, EveryScreenAtTheSmallestPanelAndInALargeWindow)
{
    const double now = scripted.time.now();
    const QString circle = "c1c1c1c1-0000-4000-8000-000000000001";
    for (int i = 0; i < 4; ++i)
        moments.append(momentJson(QString("W%1").arg(i), i % 2 ? ScriptedState::kMe : kMia, i % 2 ? kMia : ScriptedState::kMe,
                                  now - 300 + i, {{"gesture", "wave"}, {"text", longMessage()}}));
    QJsonArray circleMoments;
    // The first circle message is short and the others long, so both bubble widths appear in one
    // picture.
    for (int i = 0; i < 4; ++i)
        circleMoments.append(QJsonObject{{"id", QString("G%1").arg(i)}, {"circle", circle},
                                         {"sender", i % 2 ? ScriptedState::kMe : kMia}, {"gesture", "wave"},
                                         {"text", i == 0 ? QString("see you at eight") : longMessage()}, {"date", now - 200 + i}});
    QJsonArray requests;
    const QJsonObject me = profileJson(ScriptedState::kMe, "Alex Rivera");
    for (int i = 0; i < 20; ++i)
        requests.append(QJsonObject{
            {"id", QString("R%1").arg(i)},
            {"direction", "incoming"},
            {"sender", profileJson(QString("abababab-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')), QString("Sam %1").arg(i),
                                   {{"avatar", look(i % 2 ? "otter" : "human-2")}})},
            {"recipient", me}});
    QJsonObject extra = preferences();
    extra.insert("circles", QJsonArray{QJsonObject{{"id", circle}, {"name", "Night owls"},
                                                    {"members", QJsonArray{ScriptedState::kMe, kMia, ScriptedState::kFriend}},
                                                    {"isOwner", true}}});
    extra.insert("groupMoments", circleMoments);
    extra.insert("requests", requests);
    // An invitation to the Couch from the friend with the longest name.
    extra.insert("watchParties", QJsonArray{QJsonObject{{"id", "aaaa1111-0000-4000-8000-000000000001"}, {"host", kLong},
                                                        {"maxPeople", 4}, {"me", "invited"},
                                                        {"members", QJsonArray{QJsonObject{{"id", kLong}}}}}});
    // The motion services and the two holders after them are declared ahead of the scope guard
    // further down. Locals go in reverse order, so the pages are deleted while these still exist.
    TimerFrameSource frames{scripted.time};
    MotionBudget budget{scripted.time};
    const MotionServices motion{scripted.time, scripted.time, frames, budget};
    std::unique_ptr<ZorliRig> zorli;
    std::unique_ptr<WatchCenter> center;
    start(everyMark(), extra, [&] {
        zorli = std::make_unique<ZorliRig>(
            scripted.time, QList<ZorliFriend>{{kLong, QString("Bartholomew-Maximilian ").repeated(13), {""}}, {kMia, "Mia", {""}}});
        services.zorli = zorli->store.get();
        services.zorliListenable = zorli->listenable.get();
        // The room factory returns null and the other calls do nothing, so the Couch has its
        // invitation to show but no room to enter.
        center = std::make_unique<WatchCenter>(
            nullptr, [](bool) -> QCoro::Task<void> { co_return; },
            [](const WatchParty &, const QString &, std::shared_ptr<RelayClient>) { return std::shared_ptr<WatchRoom>(); },
            []() -> QCoro::Task<void> { co_return; }, *scripted.state, scripted.time);
        services.watchCenter = center.get();
    });
    ASSERT_EQ(zorli->store->messages().size(), 2);
    auto *settings = new SettingsScreen(services, SettingsCategory::profile);
    home->setSectionPage(Section::settings, settings);
    // The other sections as the app fills them.
    auto *studio = new StudioScreen(scripted.state.get(), &avatars, fileText("assets/shared/avatar-spec.json"),
                                    StudioScreen::Parts{}, motion);
    home->setSectionPage(Section::studio, studio);
    auto *assistant = new ZorliScreen(*zorli->listenable, [] { return QList<ZorliFriend>(); });
    home->setSectionPage(Section::zorli, assistant);
    auto *couch = new CouchScreen(CouchServices{*center, *scripted.state, motion, true});
    home->setSectionPage(Section::watch, couch);
    // The pages go before what they read.
    const auto pagesGo = qScopeGuard([this] {
        // TearDown runs after the test's locals are gone, too late for pages that use the
        // assistant, the watch center and the motion services. Deleting the home here takes its
        // pages along at the end of the scope, even when an ASSERT leaves early, and the null
        // keeps TearDown from deleting it twice.
        delete home;
        home = nullptr;
    });
    ScreenHarness screens("home", "every_screen");
    // The floating panel at the least its grip allows (720 by 520, less the 34-high title bar), and a large window.
    for (const QSize &size : {QSize(720, 486), QSize(1440, 900)}) {
        const QString at = QString("%1x%2_").arg(size.width()).arg(size.height());
        window.resize(size);
        // The pass before ended with the circle selected, so section and friend are both set anew
        // for each size.
        nav.go(Section::chats);
        scripted.state->select(kMia);
        ScreenHarness::settle(&window);
        // Twenty requests: the block grows as a list and scrolls past a few rows.
        auto *requestsBlock = home->sidebar()->findChild<RequestsSection *>();
        ASSERT_TRUE(requestsBlock);
        EXPECT_GE(requestsBlock->height(), 120);
        EXPECT_LE(requestsBlock->height(), RequestsSection::kMaxHeight);
        // Every section's label fits whole in its button, selected or not.
        for (NavButton *button : home->sidebar()->navButtons()) {
            for (const bool selected : {false, true}) {
                button->setSelected(selected);
                EXPECT_LE(QFontMetrics(button->labelFont()).horizontalAdvance(button->text()), button->width() - 2)
                    << button->text().toStdString();
            }
            // Puts the selection back to the section really open, as the loop left each button
            // selected and the picture follows.
            button->setSelected(button->text() == "Chats");
        }
        screens.shoot(&window, at + "chat");

        scripted.state->selectCircle(circle);
        ScreenHarness::settle(&window);
        ASSERT_EQ(home->showing(), "circle");
        screens.shoot(&window, at + "circle_chat");

        nav.go(Section::settings);
        for (const SettingsCategory category : SettingsScreen::offered()) {
            settings->select(category);
            ScreenHarness::settle(&window);
            // The wide layout begins strictly above the limit; a window of exactly that width
            // still gets the narrow one.
            EXPECT_EQ(settings->wide(), size.width() > SettingsScreen::wideAbove);
            // Only the first word of the label, in lower case, goes into the file name, which
            // keeps spaces out of it.
            screens.shoot(&window, at + "settings_" + SettingsScreen::label(category).section(' ', 0, 0).toLower());
        }

        // The studio, the assistant with its exchange, and the Couch with its invitation.
        const struct {
            Section section;
            const char *name;
            QWidget *page;
        } sections[] = {{Section::studio, "studio", studio}, {Section::zorli, "zorli", assistant}, {Section::watch, "couch", couch}};
        for (const auto &[section, name, page] : sections) {
            SCOPED_TRACE(name);
            nav.go(section);
            ScreenHarness::settle(&window);
            ASSERT_TRUE(page->isVisible());
            // Checked for each of the three pages at both sizes, after the layout has settled;
            // before that the geometry would be that of the previous size.
            expectWhole(page);
            screens.shoot(&window, at + name);
        }
        ASSERT_EQ(couch->inviteRows().size(), 1);
        {
            // Only the name gives way: the words after it stay whole, on the line or under it.
            nav.go(Section::watch);
            ScreenHarness::settle(&window);
            QLabel *line = nullptr;
            // Found through the accessible description, which has the sentence in words even when
            // the drawn text is shortened.
            for (QLabel *label : couch->inviteRows().at(0)->findChildren<QLabel *>())
                if (label->accessibleDescription().contains(QStringLiteral("invited")))
                    line = label;
            ASSERT_TRUE(line);
            const QString shown = line->text();
            // The line break, where there is one, is read as a space, so one check suits both the
            // two-line form and the single line.
            EXPECT_TRUE(QString(shown).replace('\n', ' ').endsWith(QStringLiteral("… invited you to the Couch"))) << shown.toStdString();
            const QRect box = line->contentsRect();
            // Lays the text out again at the label's width with practically unlimited height. What
            // that needs must fit the real box, otherwise the last line would be cut off.
            const QRect needs = line->fontMetrics().boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, shown);
            EXPECT_LE(needs.width(), box.width()) << shown.toStdString();
            EXPECT_LE(needs.height(), box.height()) << shown.toStdString();
            // No word of the sentence is broken across lines.
            for (const QString &part : shown.split('\n').last().split(' '))
                EXPECT_LE(line->fontMetrics().horizontalAdvance(part), box.width()) << part.toStdString();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Bartholomew"))) << "the name shows more than a few letters";
            EXPECT_EQ(shown.contains('\n'), size.width() < 1440) << "one line in a large window";
        }
        {
            // Every trait tab is in view and wide enough for its label; a large window keeps them on one line.
            nav.go(Section::studio);
            ScreenHarness::settle(&window);
            CharacterDesigner *designer = studio->designer();
            ASSERT_TRUE(designer && designer->isVisible());
            // Tabs and panel are both turned into window coordinates, since they sit at different
            // depths and their own geometries cannot be compared.
            const QRect panel(designer->choices()->mapTo(&window, QPoint(0, 0)), designer->choices()->size());
            QList<int> tops;
            for (const char *label : {"Body", "Face", "Hair", "Outfit", "Extras"}) {
                SCOPED_TRACE(label);
                QAbstractButton *tab = nullptr;
                for (QAbstractButton *button : designer->choices()->findChildren<QAbstractButton *>())
                    if (button->accessibleName() == QLatin1String(label))
                        tab = button;
                ASSERT_TRUE(tab);
                ASSERT_TRUE(tab->isVisible());
                const QRect at(tab->mapTo(&window, QPoint(0, 0)), tab->size());
                EXPECT_TRUE(panel.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
                // Nothing between the tab and the panel clips it.
                for (QWidget *part = tab; part != designer->choices(); part = part->parentWidget())
                    EXPECT_TRUE(part->parentWidget()->rect().contains(part->geometry())) << part->metaObject()->className();
                EXPECT_GE(tab->width(), tab->sizeHint().width());
                EXPECT_EQ(tab->height(), tab->sizeHint().height());
                tops.append(at.top());
            }
            if (size.width() >= 1440) {
                // All tabs are on one line when each top equals the first. In the small window
                // they may wrap, so nothing is asked of them there.
                EXPECT_EQ(tops.count(tops.first()), tops.size()) << "one line in a large window";
            }
            // A picture with the tabs in view.
            for (QWidget *up = designer; up; up = up->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(up)) {
                    // Climbs from the designer to the nearest scroll area and scrolls it until the
                    // row holding the tabs is in view, with 24 pixels to spare above or below. The
                    // first button found stands for the row through its parent.
                    area->ensureWidgetVisible(designer->choices()->findChild<QAbstractButton *>()->parentWidget(), 0, 24);
                    break;
                }
            ScreenHarness::settle(&window);
            screens.shoot(&window, at + "studio_tabs");
        }

        nav.go(Section::chats);
        // The dialog's task stays pending while its sheet is open; it is held here so the picture
        // can be taken.
        auto adding = showAddFriend(home, *scripted.state, scripted.time);
        ScreenHarness::settle(&window);
        screens.shoot(&window, at + "add_friend");
        // Only sheets still open are cancelled. Running the task to its end afterwards makes sure
        // nothing of this dialog carries over into the next size.
        for (Sheet *sheet : window.findChildren<Sheet *>())
            if (!sheet->finished())
                sheet->finish(Sheet::cancelled);
        runTask(std::move(adding));
    }
}

TEST_F(HomePictures, TheCircleChatsGreetingsShowWholeRowsAndEndClearOfTheCorner)
{
    const QString circle = "c1c1c1c1-0000-4000-8000-000000000001";
    QJsonObject extra = preferences();
    extra.insert("circles", QJsonArray{QJsonObject{{"id", circle}, {"name", "Night owls"},
                                                    {"members", QJsonArray{ScriptedState::kMe, kMia}}, {"isOwner", true}}});
    start(everyMark(), extra);
    scripted.state->selectCircle(circle);
    ScreenHarness shots("home", "circle_greetings");
    for (const zq::testing::PanelSize &at : zq::testing::panelSizes()) {
        SCOPED_TRACE(at.name);
        window.resize(at.content);
        ScreenHarness::settle(&window);
        auto *chat = home->findChild<CircleChat *>();
        ASSERT_TRUE(chat && chat->isVisible());
        auto *gestures = chat->findChild<QScrollArea *>("circleGestures");
        ASSERT_TRUE(gestures);
        QScrollBar *bar = gestures->verticalScrollBar();
        // If all the greetings fitted, the positions tried below would be one and the same and
        // prove nothing.
        ASSERT_GT(bar->maximum(), 0) << "enough greetings to scroll";
        // At the start, at the end and a step on: every tile in sight is whole.
        for (const int value : {0, bar->maximum(), bar->singleStep()}) {
            // The end and a single step are the positions likely to cut a row: the end depends on
            // the area's height, and one step has to move by whole rows.
            bar->setValue(value);
            ScreenHarness::settle(&window);
            const QRect view = gestures->viewport()->rect();
            int seen = 0;
            for (PickerTile *tile : gestures->findChildren<PickerTile *>()) {
                // In viewport coordinates a tile that touches the view but is not contained in it
                // is cut at an edge. Tiles wholly outside are skipped, since they are simply
                // scrolled away.
                const QRect r(tile->mapTo(gestures->viewport(), QPoint(0, 0)), tile->size());
                if (!r.intersects(view))
                    continue;
                ++seen;
                EXPECT_TRUE(view.contains(r)) << "cut: " << tile->text().toStdString() << " at " << value;
            }
            // Keeps the loop from passing because no tile was in sight.
            EXPECT_GE(seen, 3);
        }
        // The loop finished one step from the top, so the area is scrolled to its end again for
        // the picture and the corner checks.
        bar->setValue(bar->maximum());
        const QImage picture = shots.shoot(&window, QString::fromLatin1(at.name));
        // The corner under the panel's resize grip holds nothing of the area, its scroll bar included.
        const int grip = AppHostView::kHandleSize;
        // The square at the bottom right where the panel's grip lies, in window coordinates, so
        // the area and its bar are mapped to the window before they are compared with it.
        const QRect corner(window.width() - grip, window.height() - grip, grip, grip);
        const QRect area(gestures->mapTo(&window, QPoint(0, 0)), gestures->size());
        EXPECT_FALSE(area.intersects(corner));
        const QRect barAt(bar->mapTo(&window, QPoint(0, 0)), bar->size());
        EXPECT_LT(barAt.bottom(), corner.top());
        // The geometry checks only cover the greetings area, so the picture is read as well: each
        // pixel of the corner must have the colour of its first one, which shows that nothing else
        // is drawn there. The first pixel that differs ends the test instead of filling the log.
        const QColor ground = picture.pixelColor(corner.topLeft());
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                ASSERT_EQ(picture.pixel(x, y), ground.rgb()) << x << "," << y;
    }
}
