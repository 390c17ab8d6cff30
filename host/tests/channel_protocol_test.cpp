/*
 * Plays App's part against the host's method channels over an in-process messenger pair. Calls
 * sent from App's end must bring back the agreed answer and leave the right state in the window;
 * events raised in the host must reach handlers on App's end. The fixture runs on a virtual clock
 * with a counting watcher and opens the channels before each test body. Messages need the event
 * loop, so tests run a task or pump until a condition holds.
 */
#include "host/host_channels.h"
#include "host/main_window.h"
#include "host/power_monitor.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// Counts live watchers, so a test can see how many the window keeps.
struct CountingWatcher final : PointerWatcher {
    static inline int alive = 0;
    std::function<void()> onMoved;
    explicit CountingWatcher(std::function<void()> f) : onMoved(std::move(f)) { ++alive; }
    ~CountingWatcher() override { --alive; }
};

// Members are built in this order and destroyed in reverse: `channels` points to `window` and
// `power`, so both must come before it and outlive it.
struct HostFixture : ::testing::Test {
    QTemporaryDir dir;
    VirtualTime time;
    // Not owned: the factory hands the unique_ptr to the window, so this is valid only while the
    // window keeps that watcher.
    CountingWatcher *lastWatcher = nullptr;
    MainWindow window{time, time, [this](std::function<void()> onMoved) {
                          auto w = std::make_unique<CountingWatcher>(std::move(onMoved));
                          lastWatcher = w.get();
                          return w;
                      }};
    MessengerPair messengers;
    // Buses that are never connected: the power monitor must stay neutral without them.
    PowerMonitor power{QDBusConnection(QStringLiteral("none-system")), QDBusConnection(QStringLiteral("none-session"))};
    HostChannels channels{messengers.host(), &window, LoginItem(dir.filePath("autostart"), "/opt/Vimbo Zorli/vimbozorli"), &power};

    void SetUp() override { channels.open(); }

    // Makes a fresh channel on App's end for one call and runs the call until its answer is there.
    // Left out, `argument` is an invalid QVariant, the "no argument" case.
    MethodResult call(const char *channel, const QString &method, const QVariant &argument = {})
    {
        MethodChannel ch(messengers.app(), QString::fromLatin1(channel));
        return zq::testing::runTask(ch.call(method, argument));
    }
};

} // namespace

TEST_F(HostFixture, EveryRowOfTheProtocolTableGivesItsAnswer)
{
    const auto yes = MethodResult::of(true);
    const auto no = MethodResult::of(false);
    const auto none = MethodResult::none();
    // Also the answer to a known method given an argument it does not take, such as the integer 1
    // for `watch`.
    const auto missing = MethodResult::notImplemented();
    struct Row {
        const char *channel;
        QString method;
        QVariant argument;
        MethodResult answer;
    } rows[] = {
        // Captures cannot leave the window out on X11: only "include it" is honoured.
        {channels::capture, "setExcluded", true, no},
        {channels::capture, "setExcluded", false, yes},
        {channels::capture, "setExcluded", {}, yes},
        {channels::capture, "setExcluded", QStringLiteral("true"), yes},
        {channels::capture, "capturing", {}, no},
        {channels::capture, "other", {}, missing},
        {channels::login, "set", true, yes},
        {channels::login, "set", false, yes},
        {channels::login, "set", {}, missing},
        {channels::login, "set", QStringLiteral("yes"), missing},
        {channels::login, "get", {}, missing},
        {channels::app, "reopen", {}, missing}, // the app channel only carries host-to-App events
        {channels::pointer, "watch", true, none},
        {channels::pointer, "watch", false, none},
        {channels::pointer, "watch", {}, missing},
        {channels::pointer, "watch", 1, missing},
        {channels::pointer, "moved", {}, missing},
        {channels::power, "lowPower", {}, no},
        {channels::power, "seen", {}, missing},
        {"vimbozorli/unknown", "anything", {}, missing},
    };
    // The rows share one fixture and run in order, so state carries over: the watcher started by
    // `watch` true is removed by the next row's false.
    for (const auto &row : rows)
        EXPECT_EQ(call(row.channel, row.method, row.argument), row.answer) << row.channel << " " << row.method.toStdString();
}

TEST_F(HostFixture, CaptureExclusionFollowsOnlyABoolTrue)
{
    struct Case {
        QVariant argument;
        bool excluded;
    } cases[] = {{true, true}, {false, false}, {true, true}, {QStringLiteral("true"), false}, {true, true}, {QVariant(), false}};
    // Each case that expects false follows a true one, so it shows the flag being cleared rather
    // than never set. The window notes the wish even though the call with true answers false.
    for (const auto &c : cases) {
        call(channels::capture, "setExcluded", c.argument);
        EXPECT_EQ(window.captureExcluded(), c.excluded) << c.argument.toString().toStdString();
    }
}

TEST_F(HostFixture, WatchReplacesTheWatcherAndFalseLeavesNone)
{
    call(channels::pointer, "watch", true);
    // This call must destroy the first watcher: with both kept, `alive` would be 2.
    call(channels::pointer, "watch", true);
    EXPECT_EQ(CountingWatcher::alive, 1);
    EXPECT_TRUE(window.watchingPointer());
    call(channels::pointer, "watch", false);
    EXPECT_EQ(CountingWatcher::alive, 0);
    EXPECT_FALSE(window.watchingPointer());
}

TEST_F(HostFixture, MovementsReachTheAppThrottled)
{
    int moved = 0;
    MethodChannel pointer(messengers.app(), QString::fromLatin1(channels::pointer));
    pointer.setMethodCallHandler([&](const MethodCall &c, const MethodChannel::Respond &r) {
        if (c.method == QLatin1String("moved"))
            ++moved;
        r(MethodResult::none());
    });
    MethodChannel ask(messengers.app(), QString::fromLatin1(channels::pointer));
    // The App's own handler is on the same channel name, so ask through the host's table directly.
    zq::testing::runTask(ask.call("watch", true));
    ASSERT_NE(lastWatcher, nullptr);
    // A second of quiet is longer than the throttle's interval, so the first of the ten movements
    // goes out at once. The clock then stands still: the other nine fold into one trailing move,
    // which waits for the advance by kInterval.
    time.advance(1);
    for (int i = 0; i < 10; ++i)
        lastWatcher->onMoved();
    EXPECT_TRUE(zq::testing::pumpUntil([&] { return moved == 1; }));
    time.advance(PointerThrottle::kInterval);
    EXPECT_TRUE(zq::testing::pumpUntil([&] { return moved == 2; }));
}

TEST_F(HostFixture, HostEventsReachTheAppOnTheirChannels)
{
    // Both handlers append to one list, so the order across the two channels is checked too.
    QStringList seen;
    MethodChannel app(messengers.app(), QString::fromLatin1(channels::app));
    app.setMethodCallHandler([&](const MethodCall &c, const MethodChannel::Respond &r) {
        seen << c.method;
        r(MethodResult::none());
    });
    MethodChannel power(messengers.app(), QString::fromLatin1(channels::power));
    power.setMethodCallHandler([&](const MethodCall &c, const MethodChannel::Respond &r) {
        seen << c.method + "=" + c.argument.toString();
        r(MethodResult::none());
    });
    channels.sendReopen();
    channels.sendDeactivated();
    // `this->` is needed because the local channel `power` hides the fixture's monitor.
    emit this->power.seen(false);
    EXPECT_TRUE(zq::testing::pumpUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (QStringList{"reopen", "deactivated", "seen=false"}));
}
