// Arrival alerts: when the message sound plays and when a notification shows, with which words.

#include "app/services/arrival_alerts.h"
#include "zq_testing/run_task.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zq;
using zq::testing::runTask;

namespace {

// Counts the calls instead of making a noise, so each case can check the exact number of pops.
class RecordingSounds final : public Sounds {
public:
    QCoro::Task<void> pop() override
    {
        ++pops;
        // Without a co_return the body would be a plain function that has to build the Task
        // itself; with it, the coroutine runs to its end in one go.
        co_return;
    }
    int pops = 0;
};

class RecordingNotifier final : public Notifier {
public:
    QCoro::Task<void> show(QString body, QString title) override
    {
        // Body first, title second, as in AlertCase::shown. Both are strings, so the compiler
        // would not notice a swap.
        shown.append({body, title});
        co_return;
    }
    QList<QPair<QString, QString>> shown;
};

// The user's own state in a case. With absent there is no profile at all; with noStatus there is a
// profile that carries no availability.
enum class Me { absent, online, noStatus, dnd, privatePreview };

// The defaults describe the plain case: in the background, online, sound and notifications on, one
// pop. A row names only what differs, in the order of the fields here, because designated
// initialisers must follow it. The default for shown is empty, so a row that expects a
// notification has to say so.
struct AlertCase {
    const char *name;
    bool workMode = false;
    bool sound = true;
    bool notifications = true;
    bool foreground = false;
    Me me = Me::online;
    QString text = QStringLiteral("Thinking of you");
    int pops = 1;
    QList<QPair<QString, QString>> shown = {}; // body, title
};

// Test names say what a case is; the list shows its name rather than its bytes.
[[maybe_unused]] void PrintTo(const AlertCase &c, std::ostream *os) { *os << c.name; }

// Differs from the profile's own name, Fern, so the title proves that the naming callback was
// used.
const QString kBunny = QStringLiteral("Bunny");

class AlertTable : public ::testing::TestWithParam<AlertCase> {};

} // namespace

TEST_P(AlertTable, Decides)
{
    const AlertCase &c = GetParam();
    RecordingSounds sounds;
    RecordingNotifier notifier;
    const DeviceSettings settings =
        DeviceSettings().copyWith({.workMode = c.workMode, .sound = c.sound, .notifications = c.notifications});
    QJsonObject me{{"id", "me"}, {"name", "Me"}};
    // For noStatus none of the three conditions holds and only id and name remain. privatePreview
    // sets no availability either.
    if (c.me == Me::online)
        me.insert("availability", "online");
    if (c.me == Me::dnd)
        me.insert("availability", "dnd");
    if (c.me == Me::privatePreview)
        me.insert("privatePreview", true);
    // The callbacks capture locals by reference, so settings, me and c have to be declared before
    // alerts and outlive it.
    ArrivalAlerts alerts(
        sounds, notifier, [&] { return settings; },
        [&]() -> std::optional<Profile> {
            if (c.me == Me::absent)
                return std::nullopt;
            return Profile(me);
        },
        [&] { return c.foreground; },
        [](const Profile &profile) { return profile.id() == QLatin1String("fern") ? kBunny : profile.name(); });

    const Moment moment(QJsonObject{{"id", "M1"}, {"sender", "fern"}, {"recipient", "me"}, {"gesture", "hug"}, {"text", c.text}});
    runTask(alerts.handle(moment, Profile(QJsonObject{{"id", "fern"}, {"name", "Fern"}})));
    EXPECT_EQ(sounds.pops, c.pops);
    // Compares the whole list, so a second notification fails a case just as a wrong text does.
    EXPECT_EQ(notifier.shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertTable,
    ::testing::Values(
        AlertCase{.name = "WorkModeSilencesEverything", .workMode = true, .pops = 0},
        AlertCase{.name = "DoNotDisturbSilencesEverything", .me = Me::dnd, .pops = 0},
        AlertCase{.name = "OnlineInTheBackground", .shown = {{"Thinking of you", kBunny}}},
        AlertCase{.name = "NoStatusCountsAsOnline", .me = Me::noStatus, .shown = {{"Thinking of you", kBunny}}},
        AlertCase{.name = "NoOwnProfileYet", .me = Me::absent, .shown = {{"Thinking of you", kBunny}}},
        AlertCase{.name = "SoundOnly", .notifications = false},
        AlertCase{.name = "NotificationOnly", .sound = false, .pops = 0, .shown = {{"Thinking of you", kBunny}}},
        AlertCase{.name = "InFrontNoNotification", .foreground = true},
        AlertCase{.name = "EmptyTextGreets", .text = QString(), .shown = {{"Sent you a greeting", kBunny}}},
        AlertCase{.name = "PrivatePreviewHidesTheText", .me = Me::privatePreview, .shown = {{"A little moment for you", kBunny}}},
        AlertCase{.name = "TextUntrimmed", .text = QStringLiteral("  hi  "), .shown = {{"  hi  ", kBunny}}}),
    [](const ::testing::TestParamInfo<AlertCase> &info) { return std::string(info.param.name); });

TEST(ArrivalAlerts, NeverRaises)
{
    class BrokenSounds final : public Sounds {
    public:
        QCoro::Task<void> pop() override
        {
            throw std::runtime_error("no audio");
            // Never reached, but it makes pop a coroutine: the exception is then kept in the task
            // and comes out where the task is awaited, not at the call.
            co_return;
        }
    } sounds;
    RecordingNotifier notifier;
    ArrivalAlerts alerts(
        sounds, notifier, [] { return DeviceSettings(); }, [] { return std::optional<Profile>(); }, [] { return false; },
        [](const Profile &profile) { return profile.name(); });
    // The notifier is not checked, so this settles only that handle does not throw.
    EXPECT_NO_THROW(runTask(alerts.handle(Moment(QJsonObject{{"text", "x"}}), Profile(QJsonObject{{"name", "Fern"}}))));
}
