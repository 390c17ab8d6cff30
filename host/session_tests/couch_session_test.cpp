// The Couch on a desktop of its own, end to end: the app as the host program runs it (its window,
// platform services and channels, in this process) signed in as Ada on test media, and Bo as a
// second complete client stack in the same process, both against the local backend. Ada works the
// app the way a person does, with clicks sent through the X server; Bo works his stack directly.
// Screenshots of each step go to build/pictures/couch_session/.

#include "app/app_main.h"
#include "app/app_services.h"
#include "app/avatars/views/character_view.h"
#include "app/companion/companion_controller.h"
#include "app/state/app_state.h"
#include "app/tests/couch_client.h"
#include "app/views/vimbo_zorli_app.h"
#include "app/watch/views/cam_tile.h"
#include "app/watch/views/floating_cams.h"
#include "app/watch/views/mini_button.h"
#include "app/watch/views/reaction_layer.h"
#include "app/watch/views/seat_row.h"
#include "app/watch/views/seat_row_p.h"
#include "app/watch/views/watch_invite_card.h"
#include "app/watch/views/watch_layer.h"
#include "app/watch/views/watch_mini.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/watch_center.h"
#include "host/host_channels.h"
#include "host/host_services.h"
#include "host/login_item.h"
#include "host/main_window.h"
#include "host/session_tests/first_open.h"
#include "host/session_tests/hosted_app.h"
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/shown_widgets.h"
#include "host/session_tests/sign_in_here.h"
#include "host/session_tests/x11_probe.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "platform/platform_services.h"
#include "platform/window_manager.h"
#include "zq_testing/free_port.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"
#include "zq_watch/web_rtc_call.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace zq {
namespace {

using namespace zq::testing;

const QString kInstall = QStringLiteral("00112233445566778899aabbccddeeff");

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

QImage screen()
{
    return screenImage();
}

// The share of a widget's area on the X screen that shows what the widget paints of itself, within
// a small difference per channel (its lights and faces move a little between the two pictures). A
// window whose paint has not come yet shows black or stale pixels there.
double shownAsPainted(QWidget *widget)
{
    const QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = screen().copy(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())).convertToFormat(QImage::Format_RGB32);
    if (own.size() != shown.size() || own.isNull())
        return 0;
    qint64 alike = 0;
    for (int y = 0; y < own.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(own.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        for (int x = 0; x < own.width(); ++x)
            alike += std::abs(qRed(a[x]) - qRed(b[x])) <= 24 && std::abs(qGreen(a[x]) - qGreen(b[x])) <= 24 &&
                     std::abs(qBlue(a[x]) - qBlue(b[x])) <= 24;
    }
    return double(alike) / (double(own.width()) * own.height());
}

void shoot(const QString &name)
{
    QTest::qWait(500); // what moves settles into a frame a person would see
    screen().save(outputDir(QStringLiteral("couch_session")) + u'/' + name + QStringLiteral(".png"));
}

TEST(CouchSession, AdaWatchesWithBoFromTheirChatUntilHeLeavesThenHisInvitationReachesHer)
{
    LocalBackend backend(LocalBackendOptions::withHold(1));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    ASSERT_TRUE(signInHere(backend, backend.baseUrl(), ada, kInstall));
    {
        // She has seen the intro before; the rest she meets as any user does.
        QSettings prefs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VimboZorli/vimbozorli.conf"),
                        QSettings::IniFormat);
        prefs.setValue(QStringLiteral("zq.introSeen"), true);
    }
    qputenv("ZQ_BACKEND_URL", backend.baseUrl().toUtf8());
    qputenv("ZQ_CALL_TEST_MEDIA", "1");

    WatcherThread tray;
    HostedApp app;
    ASSERT_TRUE(waitFor([&] { return app.root() != nullptr; }));
    const AppServices &services = app.root()->services();
    ASSERT_TRUE(waitFor([&] { return services.state && services.state->phase() == Phase::ready; }));
    ASSERT_NE(services.watchCenter, nullptr);
    WatchCenter &center = *services.watchCenter;

    CouchClient b(backend, bo);
    ASSERT_EQ(b.state->phase(), Phase::ready);
    const QString adaId = ada.id.toUpper();
    const QString boId = bo.id.toUpper();

    // Signed in, the app lives on the desktop; the tray opens it as the panel.
    ASSERT_TRUE(openFromTrayPastTheFirstPrompts(tray));

    // Bo's chat, and its Couch button.
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        row = shownWidget([](QWidget *w) { return w->inherits("zq::FriendRow") && w->accessibleName().contains(u"Bo"); });
        return row != nullptr;
    }));
    ASSERT_TRUE(clickWidget(row));
    ASSERT_TRUE(waitFor([&] { return shownOfClass("zq::FriendChat") != nullptr; }));
    shoot(QStringLiteral("1_his_chat"));
    QWidget *couchButton = nullptr;
    ASSERT_TRUE(waitFor([&] { return (couchButton = shownOfClass("zq::WatchTogetherButton")) != nullptr; }));
    ASSERT_TRUE(clickWidget(couchButton));

    // The party starts and its room opens in the ordinary window; Bo accepts his invitation.
    WatchLayer *layer = nullptr;
    ASSERT_TRUE(waitFor([&] { return (layer = qobject_cast<WatchLayer *>(shownOfClass("zq::WatchLayer"))) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return center.room() != nullptr; })) << center.error().value_or(QString()).toStdString();
    ASSERT_TRUE(waitFor([&] { return layer->screen() && layer->screen()->isVisible(); }));
    // The layer makes the screen anew when the room changes much: look it up each time.
    const auto screen = [&] { return layer->screen(); };
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(waitFor([&] { return app.window.isVisible() && app.window.geometry() != whole; }))
        << "the room stays in the overlay";
    shoot(QStringLiteral("2_alone_in_the_room"));
    ASSERT_TRUE(waitFor([&] { return !b.center->invites().isEmpty(); }));
    runTask(b.center->accept(b.center->invites().first(), true));
    ASSERT_NE(b.center->room(), nullptr) << b.center->error().value_or(QString()).toStdString();

    // Ada's screen: two seats and Bo's call tile, showing his picture once the call to him stands.
    WatchRoom &room = *center.room();
    ASSERT_TRUE(waitFor([&] { return room.people() == QStringList{adaId, boId}; }));
    ASSERT_TRUE(waitFor([&] { return screen()->seats()->seatOf(adaId) && screen()->seats()->seatOf(boId); }));
    EXPECT_TRUE(screen()->seats()->emptySeats().isEmpty());
    const auto boTile = [&]() -> CamTile * {
        for (CamTile *tile : screen()->cams()->tiles())
            if (tile->isVisible() && tile->name() == QStringLiteral("Bo"))
                return tile;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return room.call() && room.call()->linkTo(boId) == CallLink::connected; }, 30000));
    ASSERT_TRUE(waitFor([&] { return boTile() && boTile()->showsVideo(); }));
    shoot(QStringLiteral("3_two_seats_and_his_tile"));

    // Both pick the generated video: Ada through the stage card (the system's file picker answers
    // with the clip), Bo his copy.
    const QString clip = buildDir() + QStringLiteral("/media/clip_10s.webm");
    screen()->setFilePicker([clip](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return clip; });
    QWidget *movieFile = nullptr;
    ASSERT_TRUE(waitFor([&] {
        movieFile = shownWidget([](QWidget *w) {
            auto *button = qobject_cast<QAbstractButton *>(w);
            return button && button->text().endsWith(QStringLiteral("A movie file"));
        });
        return movieFile != nullptr;
    }));
    ASSERT_TRUE(clickWidget(movieFile));
    ASSERT_TRUE(waitFor([&] { return room.media().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return b.room().needsMyCopy(); }));
    EXPECT_EQ(runTask(b.room().pickMyCopy(clip)), std::nullopt);
    QWidget *play = nullptr;
    ASSERT_TRUE(waitFor([&] { return (play = shownControl(QStringLiteral("Play for everyone"))) != nullptr && play->isEnabled(); }));
    shoot(QStringLiteral("4_video_chosen"));

    // Ada plays, for both of them.
    ASSERT_TRUE(clickWidget(play));
    ASSERT_TRUE(waitFor([&] { return room.playing() && b.room().playing(); }));
    ASSERT_TRUE(waitFor([&] { return shownControl(QStringLiteral("Pause for everyone")) != nullptr; }));
    shoot(QStringLiteral("5_playing"));

    // Bo's reaction rises from his seat.
    b.room().react(QStringLiteral("\U0001F602"));
    ASSERT_TRUE(waitFor([&] { return !room.reactions().isEmpty() && room.reactions().last().from == boId; }));
    QWidget *boSeat = nullptr;
    ASSERT_TRUE(waitFor([&] { return (boSeat = screen()->seats()->seatOf(boId)) != nullptr; }, 3000));
    // The reaction layer lies over the whole screen, so the screen's points are its points.
    const QRect seat(boSeat->mapTo(screen(), QPoint(0, 0)), boSeat->size());
    QTest::qWait(800);
    const QList<ReactionLayer::Drawn> rising = screen()->reactions()->drawn();
    ASSERT_EQ(rising.size(), 1);
    EXPECT_EQ(rising.first().emoji, QStringLiteral("\U0001F602"));
    EXPECT_NEAR(rising.first().box.center().x(), seat.center().x(), seat.width() / 2.0 + 30);
    EXPECT_LT(rising.first().box.bottom(), seat.top() + 20);
    shoot(QStringLiteral("6_his_reaction_rises"));

    // Ada floats the call: the window becomes 400 × 220 at the bottom right; she comes back.
    const QRect before = app.window.geometry();
    runTask(center.setFloating(true));
    ASSERT_TRUE(waitFor([&] { return layer->mini() && layer->mini()->isVisible(); }));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(waitFor([&] { return app.window.geometry().size() == QSize(400, 220); }, 5000))
        << app.window.geometry().width() << "x" << app.window.geometry().height();
    EXPECT_LE(std::abs(app.window.geometry().right() - work.right()), 40);
    EXPECT_LE(std::abs(app.window.geometry().bottom() - work.bottom()), 40);
    // The window is made anew for its new form: its first frame already shows the whole mini window.
    QTest::qWait(300);
    EXPECT_GT(shownAsPainted(layer->mini()), 0.9);
    shoot(QStringLiteral("7_floating"));
    ASSERT_TRUE(clickWidget(layer->mini()->backButton()));
    ASSERT_TRUE(waitFor([&] { return !center.floating() && layer->screen() && layer->screen()->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return app.window.geometry() == before; }, 5000));
    shoot(QStringLiteral("8_back_in_the_room"));

    // Bo leaves; within 25 s Ada's notice says everyone has gone.
    runTask(b.center->leave());
    ASSERT_TRUE(waitFor([&] { return layer->notice() == QStringLiteral("🍿 Everyone has left the Couch."); }, 25000));
    EXPECT_EQ(center.room(), nullptr);
    // The room over, the app goes back onto the desktop as it came: the panel among the companions.
    const CompanionController &controller = *services.companionController;
    EXPECT_TRUE(waitFor([&] { return app.window.geometry() == whole; }, 5000)) << "still a framed window";
    EXPECT_EQ(controller.mode(), CompanionMode::floating);
    EXPECT_TRUE(controller.panelOpen());
    EXPECT_NE(shownOfClass("zq::CompanionOverlay"), nullptr);
    shoot(QStringLiteral("9_everyone_left"));

    // Bo starts a party with Ada: her invite card appears.
    runTask(b.center->start(*b.state->personById(ada.id)));
    ASSERT_NE(b.center->room(), nullptr);
    ASSERT_TRUE(waitFor([&] { return layer->card() && layer->card()->isVisible(); }));
    shoot(QStringLiteral("10_his_invitation"));
    runTask(b.center->leave());
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::PrivateHome home;
    zq::testing::PrivateDesktop desktop;
    if (!desktop.start(true, true))
        return 1;
    return zq::testing::runHostedAppTests(argc, argv);
}
