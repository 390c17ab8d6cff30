/*
 * Drives the window manager's host calls against a scripted far end. HostSide answers on two
 * channels and records what it was asked, while the object under test talks through the other end
 * of the same messenger pair. Pointer calls are awaited by pumping events, capture calls by
 * running the returned task, so each check comes after the answer.
 */
#include "app/shell/window_manager_host.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "zq_testing/run_task.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// The host program's ends of the pointer and capture channels, answering as told.
struct HostSide {
    // Declared first because both channels are built from pair.host().
    MessengerPair pair;
    MethodChannel pointer{pair.host(), QString::fromLatin1(channels::pointer)};
    MethodChannel capture{pair.host(), QString::fromLatin1(channels::capture)};
    QList<bool> watches;
    // Left empty, "setExcluded" falls through to notImplemented(), which plays a host without that
    // call.
    std::optional<MethodResult> excludeAnswer;

    HostSide()
    {
        // Both handlers capture this, so a HostSide has to stay where it was constructed.
        pointer.setMethodCallHandler([this](const MethodCall &call, const MethodChannel::Respond &respond) {
            if (call.method == QLatin1String("watch"))
                watches << call.argument.toBool();
            respond(MethodResult::none());
        });
        capture.setMethodCallHandler([this](const MethodCall &call, const MethodChannel::Respond &respond) {
            if (call.method == QLatin1String("setExcluded") && excludeAnswer)
                respond(*excludeAnswer);
            else if (call.method == QLatin1String("capturing"))
                respond(MethodResult::of(true));
            else
                respond(MethodResult::notImplemented());
        });
    }
};

TEST(WindowManagerHost, PointerWatchingRunsWhileAnyoneListens)
{
    HostSide side;
    WindowManagerHost host(nullptr, nullptr, nullptr, &side.pair.app());
    int moves = 0;
    const auto first = host.watchPointerMoves([&] { ++moves; });
    const auto second = host.watchPointerMoves([&] { moves += 10; });
    // The host must have been told to watch before it reports a move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !side.watches.isEmpty(); }));
    side.pointer.invokeMethod(QStringLiteral("moved"));
    // One move adds 1 through the first listener and 10 through the second, so 11 means that both
    // ran once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return moves == 11; }));
    first();
    first(); // twice is harmless
    second();
    // Two listeners joined and two left, yet only two calls are expected: on for the first, off
    // after the last.
    ASSERT_TRUE(QTest::qWaitFor([&] { return side.watches.size() == 2; }));
    // Gives a surplus call still in the queue the chance to arrive and fail the exact comparison
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(side.watches, (QList<bool>{true, false}));
}

TEST(WindowManagerHost, CaptureExclusionIsTrustedOnlyAsAnswered)
{
    struct Case {
        const char *what;
        bool on;
        std::optional<MethodResult> answer;
        bool result;
        bool excluded;
    };
    const Case cases[] = {
        {"X11: refused", true, MethodResult::of(false), false, false},
        {"honoured", true, MethodResult::of(true), true, true},
        {"including is never exclusion", false, MethodResult::of(true), true, false},
        {"no answer", true, MethodResult::none(), false, false},
        {"a platform error", true, MethodResult::error("E", "broken"), false, false},
        {"no handler", true, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        HostSide side;
        side.excludeAnswer = c.answer;
        WindowManagerHost host(nullptr, nullptr, nullptr, &side.pair.app());
        EXPECT_EQ(runTask(host.excludeFromCapture(c.on)), c.result) << c.what;
        // The result says whether the request was honoured, excluded() what holds now: turning
        // exclusion off with an answer of true gives true and false.
        EXPECT_EQ(host.excluded(), c.excluded) << c.what;
    }
    HostSide side;
    WindowManagerHost host(nullptr, nullptr, nullptr, &side.pair.app());
    EXPECT_TRUE(runTask(host.sharingNow()));
    WindowManagerHost alone(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(runTask(alone.sharingNow()));
    EXPECT_FALSE(runTask(alone.excludeFromCapture(true)));
}

} // namespace
