#pragma once

// One signed-in app for the Couch's views: the real AppState and WatchCenter against the local
// backend, rooms built from the real WatchRoom with a fake channel, video player and call stack, and
// the views' motion on virtual time.

#include "app/state/app_state.h"
#include "app/tests/rooms_made.h"
#include "app/tests/signed_in_app.h"
#include "app/watch/views/couch_services.h"
#include "app/watch/watch_center.h"
#include "zq_api/account_auth.h"
#include "zq_api/account_session.h"
#include "zq_api/relay_client.h"
#include "zq_core/catalogue.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/browser_player.h"
#include "zq_watch/tests/fake_room_parts.h"
#include "zq_watch/tests/fake_rtc_stack.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScreen>
#include <QWidget>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace zq::testing {

struct CouchApp : SignedInApp {
    CouchApp(LocalBackend &backend, const TestUser &user, BrowserBridge *bridge = nullptr)
        : SignedInApp(backend, user)
    {
        RoomFactory rooms = [this](const WatchParty &party, const QString &me, std::shared_ptr<RelayClient> relay) {
            auto made = std::make_unique<FakeLink>();
            link = made.get();
            auto video = std::make_unique<FakeVideo>();
            player = video.get();
            return std::make_shared<WatchRoom>(party, me, relay, std::move(made), std::make_unique<WebRtcCall>(me, &stack, &time),
                                               std::move(video), nullptr, time, time);
        };
        center = std::make_unique<WatchCenter>(
            bridge, [](bool) -> QCoro::Task<void> { co_return; }, made.track(rooms), []() -> QCoro::Task<void> { co_return; }, *state, time);
    }
    ~CouchApp()
    {
        center.reset();
        EXPECT_TRUE(made.settle(time)) << "a room was still held";
        state.reset();
    }

    MotionServices motion() { return MotionServices{time, time, frames, budget}; }
    CouchServices services(bool reduced = true) { return CouchServices{*center, *state, motion(), reduced}; }

    // Waits until the center lists `count` invitations.
    bool invited(int count) { return pumpUntil([&] { return center->invites().size() == count; }, 10000); }

    VirtualTime time{double(QDateTime::currentSecsSinceEpoch())};
    TimerFrameSource frames{time};
    MotionBudget budget{time};
    FakeRtcStack stack;
    RoomsMade made;
    // The channel and the player of the room made last.
    FakeLink *link = nullptr;
    FakeVideo *player = nullptr;
    std::unique_ptr<WatchCenter> center;
};

// Starts a party on the relay as `host` with `guests`; gives its id.
inline QString startParty(LocalBackend &backend, const TestUser &host, const QList<TestUser> &guests)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QJsonArray invite;
    for (const TestUser &guest : guests)
        invite.append(guest.id);
    backend.relay(host, "POST", QStringLiteral("v2/watch"), {{"id", id}, {"invite", invite}});
    return id;
}

// Saves what `widget` shows under build/pictures/couch/, at device pixel ratios 1 and 2. Run on a
// real display (under Xvfb), a window is also taken from the screen as shown there.
inline void couchPicture(QWidget *widget, const QString &name)
{
    ScreenHarness::settle(widget);
    const QString folder = outputDir(QStringLiteral("couch"));
    for (const qreal ratio : {1.0, 2.0})
        ASSERT_TRUE(ScreenHarness::render(widget, ratio).save(
            QStringLiteral("%1/%2%3.png").arg(folder, name, ratio > 1 ? QStringLiteral("@2x") : QString())));
    if (QGuiApplication::platformName() == QLatin1String("xcb") && widget->isWindow()) {
        widget->move(60, 40);
        widget->raise();
        widget->activateWindow();
        pumpUntil([] { return false; }, 300);
        ASSERT_TRUE(widget->screen()->grabWindow(0).save(QStringLiteral("%1/%2_screen.png").arg(folder, name)));
    }
}

} // namespace zq::testing
