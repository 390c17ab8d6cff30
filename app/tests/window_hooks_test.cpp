/*
 * Checks how the launch-at-login request turns a host's reply into a plain bool. Each table row
 * sets a scripted answer on a fresh pair of messengers, runs the task to its end and compares the
 * result. Rows with a handler also inspect the call that was sent, and a last check passes no
 * messenger at all.
 */
#include "app/shell/window_hooks.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "zq_testing/run_task.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zq;
using namespace zq::testing;

namespace {

TEST(WindowHooks, TheLoginItemCountsOnlyAnAnswerOfTrue)
{
    struct Case {
        const char *what;
        std::function<MethodResult(const MethodCall &)> host; // empty: no handler on the channel
        bool expected;
    };
    const Case cases[] = {
        {"granted", [](const MethodCall &) { return MethodResult::of(true); }, true},
        {"refused", [](const MethodCall &) { return MethodResult::of(false); }, false},
        {"no value", [](const MethodCall &) { return MethodResult::none(); }, false},
        {"an error", [](const MethodCall &) { return MethodResult::error("denied", "no"); }, false},
        {"not a bool", [](const MethodCall &) { return MethodResult::of(QStringLiteral("yes")); }, false},
        {"no handler", {}, false},
    };
    for (const Case &c : cases) {
        MessengerPair messengers;
        MethodChannel host(messengers.host(), QString::fromLatin1(channels::login));
        QList<MethodCall> calls;
        // The empty function of the last row must stay uninstalled: it stands for a channel nobody
        // answers, and calling it would throw std::bad_function_call.
        if (c.host)
            host.setMethodCallHandler([&](const MethodCall &call, const MethodChannel::Respond &respond) {
                calls << call;
                respond(c.host(call));
            });
        EXPECT_EQ(runTask(WindowHooks::setLaunchAtLogin(&messengers.app(), true)), c.expected) << c.what;
        // In the row without a handler nothing is recorded, so first() may only be read here.
        if (c.host) {
            ASSERT_EQ(calls.size(), 1) << c.what;
            EXPECT_EQ(calls.first().method, "set");
            EXPECT_EQ(calls.first().argument, QVariant(true));
        }
    }
    // Without a host at all the answer is a refusal.
    EXPECT_FALSE(runTask(WindowHooks::setLaunchAtLogin(nullptr, true)));
}

} // namespace
