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
#include "app/ui/controls/hairline.h"
#include "app/home/views/friend_row.h"
#include "app/home/views/home_screen.h"
#include "app/home/views/home_sidebar.h"
#include "app/services/central_state_of.h"
#include "app/services/scheduled_sends.h"
#include "app/state/nav.h"
#include "app/ui/controls/messenger.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_motion/motion_budget.h"
#include "zq_scenes/ui/spark_player.h"
#include "zq_testing/screen_harness.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::statetest;
using zq::testing::ScreenHarness;
using zq::testing::runTask;

namespace {

const QString kMia = QStringLiteral("cccccccc-0000-4000-8000-000000000003");
const QString kLong = QStringLiteral("dddddddd-0000-4000-8000-000000000004");
const QString kHostile = QStringLiteral("eeeeeeee-0000-4000-8000-000000000005");
const QString kRtl = QStringLiteral("ffffffff-0000-4000-8000-000000000006");

QJsonObject look(const QString &character)
{
    return {{"character", character}, {"style", 0}};
}

class HomePictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        scripted.time.setNow(QDateTime(QDate(2026, 3, 3), QTime(17, 5)).toSecsSinceEpoch());
        scripted.route = [this](const ScriptedRequest &request) -> std::optional<ScriptedReply> {
            if (request.path.endsWith("v2/sync"))
                return ScriptedReply::json(200, snapshot);
            if (request.path.endsWith("v2/moments"))
                return refuse ? ScriptedReply::refusal(403, "You can only send to friends.", "not_friends")
                              : ScriptedReply::json(200, QJsonObject{});
            return std::nullopt;
        };
    }

    void start(const QList<QJsonObject> &friends, QJsonObject extra = {})
    {
        QJsonObject me = profileJson(ScriptedState::kMe, "Alex Rivera",
                                     {{"email", "alex.rivera@example.com"}, {"avatar", look("human-1")}});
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
        window.resize(1040, 720);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        AvatarScope::place(window, &avatars);
        home = new HomeScreen(services, &window);
        column->addWidget(home);
        messenger = new Messenger(scripted.time, &window);
    }

    void TearDown() override
    {
        delete home;
        if (scheduled)
            scheduled->dispose();
    }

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

    QJsonObject preferences()
    {
        return {{"chatPreferences", QJsonArray{QJsonObject{{"kind", "friend"}, {"target", kMia}, {"partner", true}, {"pinned", true}}}}};
    }

    ScriptedState scripted;
    QJsonObject snapshot;
    QList<QJsonObject> moments;
    bool refuse = false;
    MemoryPrefs prefs;
    DevicePrefs devicePrefs{prefs};
    Nav nav;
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
    runTask(devicePrefs.update(devicePrefs.settings().copyWith(
        {.visibility = devicePrefs.settings().visibility().withAlwaysOn(ScriptedState::kFriend, false)})));
    start(everyMark(), preferences());
    ASSERT_EQ(home->showing(), "empty");
    const QList<FriendRow *> rows = home->sidebar()->rows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0]->values().name, "Mia"); // pinned first
    EXPECT_TRUE(rows[0]->title().endsWith("😊 🎂 ♥"));
    for (FriendRow *row : rows) {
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
    fractional.save(shots.pathOf("sidebar_marks").replace(".png", "@1.5x.png"));
    const QColor divider(0xE4, 0xDC, 0xE1); // the theme's divider (its header clashes with the scenes' here)
    const QList<Hairline *> lines = home->sidebar()->findChildren<Hairline *>();
    EXPECT_GE(lines.size(), 3);
    for (const Hairline *line : lines) {
        if (!line->isVisible() || line->height() != 1)
            continue;
        const QPoint middle = line->mapTo(&window, QPoint(line->width() / 2, 0));
        int rows = 0;
        for (int y = int(middle.y() * 1.5) - 3; y <= int(middle.y() * 1.5) + 3; ++y)
            rows += fractional.pixelColor(int(middle.x() * 1.5), y).rgb() == divider.rgb() ? 1 : 0;
        EXPECT_EQ(rows, 1) << "the line at " << middle.y();
    }
}

TEST_F(HomePictures, ChatsOfEveryKind)
{
    const double now = scripted.time.now();
    moments = {
        momentJson("M1", kMia, ScriptedState::kMe, now - 86400 - 600, {{"gesture", "wave"}, {"text", "morning! ☀️"}}),
        momentJson("M2", ScriptedState::kMe, kMia, now - 3600, {{"gesture", "hug"}, {"tone", "partner"}, {"text", "miss you"}}),
        momentJson("M3", kMia, ScriptedState::kMe, now - 60, {{"gesture", "wave"}, {"surprise", "lanterns"}, {"text", QString("long words ").repeated(20)}}),
        momentJson("M4", ScriptedState::kMe, kMia, now - 30, {{"gesture", "wave"}, {"text", "<i>not italic</i> مرحبا"}}),
        momentJson("M5", kMia, ScriptedState::kMe, 0, {{"gesture", "hug"}, {"text", "no date"}}),
    };
    start(everyMark(), preferences());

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
    runTask(chat->sendGreeting(*scripted.state->catalogue().gesture("hug")));
    QApplication::processEvents();
    EXPECT_EQ(scripted.state->error(), std::optional<QString>("You can only send to friends."));
    shots.shoot(&window, "chat_error");

    // The notice and planned strips, the Sparks tab.
    refuse = false;
    runTask(chat->sendGreeting(*scripted.state->catalogue().gesture("hug")));
    ASSERT_TRUE(scripted.state->notice());
    EXPECT_FALSE(runTask(scheduled->add(*scripted.state->selected(), "lanterns", "later",
                                        scripted.time.localNow().addDays(2))));
    chat->setTab(1);
    chat->setPlanned(scripted.time.localNow().addDays(1));
    chat->setPreview(true);
    QApplication::processEvents();
    ASSERT_EQ(chat->plannedChips().size(), 1);
    EXPECT_TRUE(chat->sendLaterChip()->text().startsWith("On 4 Mar, "));
    shots.shoot(&window, "chat_notice_planned_sparks");

    // A friend who is not the partner: plum tiles, no partner-only greetings.
    scripted.state->select(kHostile);
    chat->setTab(0);
    QApplication::processEvents();
    for (PickerTile *tile : chat->greetingTiles())
        EXPECT_FALSE(tile->highlighted());
    shots.shoot(&window, "chat_friend_greetings");
}

TEST_F(HomePictures, StageMidHugAndThePickers)
{
    const double now = scripted.time.now();
    moments = {momentJson("M1", kMia, ScriptedState::kMe, now - 60, {{"gesture", "wave"}})};
    start(everyMark(), preferences());
    scripted.state->select(kMia);
    QApplication::processEvents();
    FriendChat *chat = home->chat();
    ASSERT_TRUE(chat);
    moments.append(momentJson("M2", kMia, ScriptedState::kMe, now, {{"gesture", "hug"}}));
    snapshot = snapshotJson(snapshot.value("profile").toObject(), everyMark(), moments, preferences());
    scripted.time.advance(2);
    ASSERT_TRUE(until([&] { return chat->conversation().bubbles().size() == 2; }));
    ASSERT_TRUE(chat->stage().play().gestureOf(kMia));
    scripted.time.advance(1.2);
    ScreenHarness stage("home", "stage");
    stage.shoot(const_cast<GestureStage *>(&chat->stage()), "mid_hug");

    auto dayPicked = TimePickers::date(chat, QDate(2026, 3, 3), QDate(2026, 3, 3), QDate(2027, 3, 3));
    QApplication::processEvents();
    shots.shoot(&window, "picker_day");
    for (Sheet *sheet : window.findChildren<Sheet *>())
        sheet->finish(Sheet::cancelled);
    EXPECT_FALSE(runTask(std::move(dayPicked)));
    auto timePicked = TimePickers::time(chat, QTime(18, 5));
    QApplication::processEvents();
    shots.shoot(&window, "picker_time");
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
    fields.avatar = avatarProvider(Profile(everyMark()[0]));
    auto *player = new SparkPlayer(fields, scripted.time, scripted.time, &window);
    player->setGeometry(window.rect());
    player->show();
    scripted.time.advance(1.5);
    QApplication::processEvents();
    shots.shoot(&window, "spark_over_home");
}
