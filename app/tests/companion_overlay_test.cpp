// The desktop companions as a user meets them: the overlay offscreen, wired to the real central state
// signed in to the local backend (through a proxy that can refuse a call), with a second account "Bo"
// driven through the backend. The overlay, its characters and the controller run on virtual time;
// the state talks to the backend in real time.

#include "app/avatars/views/character_view.h"
#include "app/companion/companion_controller.h"
#include "app/companion/companion_feed.h"
#include "app/companion/views/app_host_view.h"
#include "app/companion/views/companion_overlay.h"
#include "app/companion/views/hug_back_button.h"
#include "app/companion/views/mini_chat.h"
#include "app/companion/views/missed_badge.h"
#include "app/companion/views/zorli_panel.h"
#include "app/reminders/views/reminder_popups.h"
#include "app/services/central_state_of.h"
#include "app/services/reminder_center.h"
#include "app/settings/views/desktop_page.h"
#include "app/shell/window_host.h"
#include "app/state/app_state.h"
#include "app/tests/app_on_backend.h"
#include "app/ui/controls/expandable.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/segmented_control.h"
#include "app/ui/controls/switch_row.h"
#include "app/ui/theme.h"
#include "app/zorli/views/zorli_screen.h"
#include "app/zorli/views/zorli_setup.h"
#include "zq_api/backend_config.h"
#include "zq_core/device_prefs.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_motion/motion_budget.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/real_time.h"
#include "zq_testing/relay_proxy.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"
#include "zq_zorli/prefs_chat.h"
#include "zq_zorli/prefs_settings.h"
#include "zq_zorli/secure_vault.h"
#include "zq_zorli/zorli_listenable.h"
#include "zq_zorli/zorli_rules.h"
#include "zq_zorli/zorli_store.h"
#include <QComboBox>
#include <QFile>
#include <QSlider>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// A screen of 1440 × 900 with a 25-pixel menu bar: the overlay covers 1440 × 875 below it.
class DesktopHost final : public WindowHost {
public:
    void bringToFront() override { ++fronts; }
    void setWindowHooks(std::function<void()>, std::function<void()>) override {}
    void destroy() override {}
    Box showOverlay(const Box &box) override { return box; }
    Box screenFrame() const override { return {0, 0, 1440, 900}; }
    Box screenArea() const override { return {0, 25, 1440, 875}; }
    int fronts = 0;
};

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The fixed desktop the pictures are laid over: a soft gradient with a window on it.
QImage desktop(qreal ratio)
{
    QImage image(QSize(1440, 900) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 1440, 900);
    sky.setColorAt(0, QColor(0x3A, 0x5B, 0x8C));
    sky.setColorAt(1, QColor(0xC9, 0x8B, 0xB9));
    painter.fillRect(QRectF(0, 0, 1440, 900), sky);
    painter.fillRect(QRectF(0, 0, 1440, 25), QColor(240, 240, 240, 220));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 252));
    painter.drawRoundedRect(QRectF(260, 140, 760, 480), 10, 10);
    painter.setBrush(QColor(226, 228, 234));
    painter.drawRoundedRect(QRectF(260, 140, 760, 34), 10, 10);
    painter.setPen(QColor(120, 124, 132));
    painter.drawText(QRectF(260, 140, 760, 34), Qt::AlignCenter, QStringLiteral("Notes — a window beneath"));
    for (int i = 0; i < 9; ++i)
        painter.fillRect(QRectF(300, 210 + i * 34, 420 + (i % 3) * 90, 10), QColor(210, 212, 220));
    return image;
}

class DesktopWithBackend : public BackendFixture {
protected:
    static void SetUpTestSuite() { startBackend(LocalBackendOptions::withHold(1)); }

    void SetUp() override
    {
        ScreenHarness::useFixedFonts();
        time.setNow(double(QDateTime::currentSecsSinceEpoch()));
        proxy = std::make_unique<RelayProxy>(*backend, realClock());
        proxy->intercept = [this](const RelayProxy::Request &r) { return refuseMoments && r.is("POST", "v2/moments") ? 403 : 0; };
        config = BackendConfig::at(proxy->baseUrl(), backend->publishableKey());
        auth = std::make_unique<AccountAuth>(config, store, realClock(), realTimers());
        state = std::make_unique<AppState>(*auth, Catalogue::loadDefault(), testRelayFactory(config, realClock(), realTimers()),
                                           realClock(), realTimers());
        state->onArrival = [this](const Moment &moment, const Profile &sender) {
            if (const std::optional<Gesture> gesture = state->catalogue().gesture(moment.gesture()))
                feed.add(sender.id(), *gesture, moment.text(), 60);
        };
        state->readLastSeen = [](const QString &) { return 1.0; };
        central = std::make_unique<CentralStateOf<AppState>>(*state);
        reminders = std::make_unique<ReminderCenter>(prefs, *central, time, time);
        reminders->start();
        controller.wake = [] {};
        runTask(controller.init(), &time);
        controller.apply(DesiredWindow::overlay(false));
        window.resize(1440, 875);
        theme().apply(&window);
        runTask(state->start());
    }

    void TearDown() override
    {
        delete overlay;
        overlay = nullptr;
        delete page;
        page = nullptr;
        zorliListenable.reset();
        zorli.reset();
        reminders->dispose();
        runTask(state->goOffline());
        state->dispose();
        controller.dispose();
        feed.dispose();
    }

    // Me and Bo, friends; I sign in on this computer.
    void meetBo(const QString &boName = QStringLiteral("Bo"))
    {
        me = backend->createRegisteredUser(QStringLiteral("Kim"));
        bo = backend->createRegisteredUser(boName);
        backend->makeFriends(me, bo);
    }

    void signIn()
    {
        ASSERT_TRUE(runTask(state->signIn(me.email, me.password)));
        ASSERT_TRUE(until([&] { return !state->friends().isEmpty(); }));
    }

    void open(QPoint at = QPoint(0, 0))
    {
        CompanionOverlay::Inputs in;
        in.controller = &controller;
        in.state = state.get();
        in.devicePrefs = &devicePrefs;
        in.feed = &feed;
        in.reminders = reminders.get();
        in.motion.emplace(MotionServices{time, time, frames, budget});
        in.zorli = zorli.get();
        in.zorliListenable = zorliListenable.get();
        overlay = new CompanionOverlay(in, &window);
        overlay->setGeometry(QRect(at, QSize(1440, 875)));
        overlay->show();
        window.show();
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Moves virtual time in frame-sized steps, so slides and timers run as they would.
    void advance(double seconds)
    {
        time.advance(seconds);
        settle();
    }

    bool until(const std::function<bool()> &condition)
    {
        return pumpUntil(
            [&] {
                QApplication::processEvents();
                return condition();
            },
            20000);
    }

    // An overlay point as a point of the overlay widget: the content is shifted by the covered part.
    QPoint toWidget(QPointF overlayPoint) const
    {
        const QPointF origin = controller.view() ? controller.view()->topLeft() : QPointF();
        return (overlayPoint - origin).toPoint();
    }

    const CompanionLayout::Character *character(const QString &id) const
    {
        for (const CompanionLayout::Character &c : overlay->layout().characters)
            if (c.id == id.toUpper())
                return &c;
        return nullptr;
    }

    void boSends(const QString &gesture, const QString &text = {})
    {
        ASSERT_EQ(backend->relay(bo, "POST", "v2/moments",
                                 {{"id", newId()}, {"recipient", me.id}, {"gesture", gesture}, {"text", text},
                                  {"tone", "friendly"}})
                      .status,
                  200);
    }

    // What Bo's sync shows of moments from me.
    QStringList boReceived() const
    {
        QStringList gestures;
        const QJsonArray moments = backend->relay(bo, "GET", "v2/sync").json.value("moments").toArray();
        for (const QJsonValue &m : moments)
            if (m.toObject().value("sender").toString().compare(me.id, Qt::CaseInsensitive) == 0)
                gestures << m.toObject().value("gesture").toString();
        return gestures;
    }

    // The overlay as a user sees it: grabbed with its transparency and laid over the fixed desktop
    // below the menu bar, at ratios 1 and 2.
    // `menuAt`: where the quick menu opened, in overlay coordinates (the offscreen screen is too
    // small to hold a menu at the desktop's bottom, so its own position is not the click's).
    QImage shoot(const QString &name, std::optional<QPointF> menuAt = std::nullopt)
    {
        settle();
        const QString folder = QDir(buildDir()).filePath(QStringLiteral("pictures/companion"));
        QDir().mkpath(folder);
        QImage single;
        for (const qreal ratio : {1.0, 2.0}) {
            QImage layer(overlay->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(ratio);
            layer.fill(Qt::transparent);
            // The window's layers over the overlay's place: the companions and, when open, the panel.
            window.render(&layer, QPoint(), QRegion(overlay->geometry()), QWidget::DrawChildren);
            QImage screen = desktop(ratio);
            {
                // The window covers only the wanted part of the overlay, at its place on the screen.
                const QRectF view = controller.view().value_or(QRectF(QPointF(), QSizeF(overlay->size())));
                const QPointF at = QPointF(0, 25) + view.topLeft();
                QPainter painter(&screen);
                painter.setClipRect(QRectF(at, view.size()));
                painter.drawImage(at, layer);
                painter.setClipping(false);
                // The quick menu is a window of its own over the overlay.
                if (QMenu *menu = overlay->quickMenu(); menu && menu->isVisible()) {
                    QImage popup(menu->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                    popup.setDevicePixelRatio(ratio);
                    popup.fill(Qt::transparent);
                    menu->render(&popup, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
                    const QPointF place = menuAt ? QPointF(0, 25) + *menuAt - QPointF(0, menu->height())
                                                 : at + QPointF(menu->pos() - overlay->mapToGlobal(QPoint()));
                    painter.drawImage(place, popup);
                }
            }
            const QString file = QDir(folder).filePath(QStringLiteral("overlay_") + name
                                                       + (ratio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png")));
            EXPECT_TRUE(screen.save(file)) << file.toStdString();
            if (ratio == 1.0)
                single = screen;
        }
        return single;
    }

    // The app as a panel over the overlay, opened from the tray; the caller deletes it.
    AppHostView *openPanel()
    {
        controller.setTrayUp(true);
        auto *pages = new QWidget;
        pages->setAutoFillBackground(true);
        theme().apply(pages);
        auto *panel = new AppHostView(&controller, pages, &window);
        panel->setGeometry(overlay->geometry());
        panel->show();
        runTask(controller.openApp(), &time);
        settle();
        return panel;
    }

    // The assistant, answering nothing: only its switch and its panel matter here.
    void makeZorli()
    {
        QFile file(QDir(sourceDir()).filePath("assets/shared/zorli.json"));
        file.open(QIODevice::ReadOnly);
        rules = std::make_unique<ZorliRules>(ZorliRules::fromJson(QString::fromUtf8(file.readAll())));
        zorli = std::make_unique<ZorliStore>(ZorliStore::Parts{
            .rules = *rules,
            .settings = zorliSettings,
            .vault = vault,
            .memory = zorliChat,
            .friends = [] { return QList<ZorliFriend>(); },
            .accountId = [] { return std::optional<QString>(QStringLiteral("me")); },
            .userName = [] { return QStringLiteral("Kim"); },
            .send = [](QString, QString) -> QCoro::Task<void> { co_return; },
            .token = []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
            .run = [](ZorliRequest) -> QCoro::Task<ZorliReply> { co_return ZorliReply{QStringLiteral("ok"), 1}; },
        });
        runTask(zorli->init(), &time, {5, 20000});
        zorliListenable = std::make_unique<ZorliListenable>(*zorli);
    }

    DesktopPage *openPage(std::function<QCoro::Task<bool>(bool)> login = {})
    {
        page = new DesktopPage(*state, devicePrefs, zorli.get(), std::move(login), &window);
        page->setGeometry(40, 30, 680, 2400);
        page->resize(680, page->sizeHint().height());
        if (!messenger)
            messenger = new Messenger(time, &window);
        page->show();
        window.show();
        settle();
        return page;
    }

    VirtualTime time;
    TimerFrameSource frames{time, 30};
    MotionBudget budget{time};
    std::unique_ptr<RelayProxy> proxy;
    bool refuseMoments = false;
    BackendConfig config;
    MemorySecureStore secrets;
    SecureSessionStore store{secrets};
    MemoryPrefs prefs;
    DevicePrefs devicePrefs{prefs};
    std::unique_ptr<AccountAuth> auth;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CentralStateOf<AppState>> central;
    std::unique_ptr<ReminderCenter> reminders;
    CompanionFeed feed{time};
    DesktopHost host;
    CompanionController controller{&host, time};
    QWidget window;
    CompanionOverlay *overlay = nullptr;
    DesktopPage *page = nullptr;
    Messenger *messenger = nullptr;
    MemorySecureStore zorliSecrets;
    PrefsChat zorliChat{prefs};
    PrefsSettings zorliSettings{prefs};
    SecureVault vault{zorliSecrets};
    std::unique_ptr<ZorliRules> rules;
    std::unique_ptr<ZorliStore> zorli;
    std::unique_ptr<ZorliListenable> zorliListenable;
    TestUser me;
    TestUser bo;
};

TEST_F(DesktopWithBackend, AHugArrivesAndTheHugBackReachesTheFriend)
{
    meetBo();
    signIn();
    open();
    const QString boId = bo.id.toUpper();
    ASSERT_TRUE(character(boId));
    EXPECT_TRUE(character(boId)->peek);
    shoot(QStringLiteral("resting"));

    boSends(QStringLiteral("hug"));
    ASSERT_TRUE(until([&] { return overlay->hugButton(boId) != nullptr; }));
    const CompanionLayout::Character *c = character(boId);
    EXPECT_FALSE(c->peek);
    EXPECT_EQ(overlay->character(boId)->values().gesture->id, "hug");
    EXPECT_EQ(c->bubble, state->catalogue().gesture("hug")->message);
    HugBackButton *button = overlay->hugButton(boId);
    EXPECT_EQ(button->text(), "Hug back ♡");
    // The bubble's button takes clicks; the space beside the character does not.
    EXPECT_TRUE(controller.hitTest(QRectF(c->bubbleBox.value()).center()));
    EXPECT_FALSE(controller.hitTest(c->visible.topLeft() - QPointF(40, 200)));
    advance(1);
    shoot(QStringLiteral("playing"));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(overlay->hugButton(boId)->text(), "Hug sent ♡");
    ASSERT_TRUE(until([&] { return boReceived().contains("hug"); }));
    ASSERT_TRUE(until([&] { return !state->busy(); }));
    advance(0.5);
    shoot(QStringLiteral("hug_sent"));
    // A second press while sent does nothing.
    QTest::mouseClick(overlay->hugButton(boId), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !state->busy(); }));
    EXPECT_EQ(boReceived().count("hug"), 1);
    advance(11);
    EXPECT_EQ(overlay->hugButton(boId)->text(), "Hug sent ♡");
    advance(1);
    EXPECT_EQ(overlay->hugButton(boId)->text(), "Hug back ♡");
}

TEST_F(DesktopWithBackend, MyWelcomeAndAFriendsArrivalKeepApartAndClearOfThePanel)
{
    meetBo();
    signIn();
    const QString myId = me.id.toUpper();
    const QString boId = bo.id.toUpper();
    feed.add(myId, *state->catalogue().gesture(QStringLiteral("hug")),
             QStringLiteral("A welcome hug from Zorli ♡ Click me to chat"), 60);
    open();
    advance(1);
    boSends(QStringLiteral("highfive"), QStringLiteral("nice work today"));
    ASSERT_TRUE(until([&] { return overlay->hugButton(boId) != nullptr; }));
    advance(1);

    const QRectF area(0, 0, 1440, 875);
    // Both whole, neither over the other; the button goes with its bubble.
    const auto check = [&](const char *what, const std::optional<QRectF> &panel) {
        const std::optional<QRectF> mine = overlay->bubbleRect(myId);
        const std::optional<QRectF> bos = overlay->bubbleRect(boId);
        ASSERT_TRUE(mine && bos) << what;
        const QRectF button = QRectF(overlay->hugButton(boId)->geometry()).translated(controller.view().value_or(QRectF()).topLeft());
        for (const QRectF &r : {*mine, *bos, button}) {
            EXPECT_TRUE(area.contains(r)) << what;
            if (panel) {
                EXPECT_FALSE(panel->intersects(r)) << what;
            }
        }
        EXPECT_FALSE(mine->intersects(*bos)) << what;
        // Each reads as its own character's: nearer it than the other one.
        const QPointF myCentre = character(myId)->visible.center(), boCentre = character(boId)->visible.center();
        const auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
        EXPECT_LT(distance(mine->center(), myCentre), distance(mine->center(), boCentre)) << what;
        EXPECT_LT(distance(bos->center(), boCentre), distance(bos->center(), myCentre)) << what;
        EXPECT_FALSE(mine->intersects(button)) << what;
        EXPECT_TRUE(controller.hitTest(button.center())) << what;
    };
    check("apart", std::nullopt);
    // My welcome came first: it keeps its place above my character.
    const CompanionLayout::Character *mine = character(myId);
    ASSERT_TRUE(mine);
    const double myTop = mine->visible.top();
    EXPECT_NEAR(overlay->bubbleRect(myId)->bottom(), myTop - 4, 1e-6);
    QImage picture = shoot(QStringLiteral("two_bubbles"));
    // What shows at the middle of my bubble is the bubble, not Bo's.
    const auto bubbleShows = [&](const QImage &image, QPointF at) {
        const QColor seen = image.pixelColor((at + QPointF(0, 25)).toPoint());
        const QColor fill = theme().toastBackground();
        return std::abs(seen.red() - fill.red()) < 40 && std::abs(seen.green() - fill.green()) < 40
               && std::abs(seen.blue() - fill.blue()) < 40;
    };
    EXPECT_TRUE(bubbleShows(picture, overlay->bubbleRect(myId)->topLeft() + QPointF(5, 20)));
    EXPECT_TRUE(bubbleShows(picture, overlay->bubbleRect(boId)->topRight() + QPointF(-5, 12)));

    // The app's panel down to just above the characters: the bubbles go beside them, clear of it.
    AppHostView *panel = openPanel();
    const QRectF panelRect(90, 20, 1100, myTop - 20);
    controller.setPanelRect(panelRect);
    settle();
    advance(1);
    check("beside the panel", panelRect);
    picture = shoot(QStringLiteral("two_bubbles_beside_panel"));
    EXPECT_TRUE(bubbleShows(picture, overlay->bubbleRect(myId)->topLeft() + QPointF(5, 20)));
    delete panel;
}

TEST_F(DesktopWithBackend, ARefusedHugBackTurnsBackAtOnce)
{
    meetBo();
    signIn();
    open();
    const QString boId = bo.id.toUpper();
    boSends(QStringLiteral("wave"), QStringLiteral("<b>bold</b> & <i>not</i>"));
    ASSERT_TRUE(until([&] { return overlay->hugButton(boId) != nullptr; }));
    // A friend's words are shown as typed.
    EXPECT_EQ(character(boId)->bubble, "<b>bold</b> & <i>not</i>");
    refuseMoments = true;
    QTest::mouseClick(overlay->hugButton(boId), Qt::LeftButton);
    EXPECT_TRUE(overlay->huggedBack(boId));
    ASSERT_TRUE(until([&] { return !overlay->huggedBack(boId); }));
    EXPECT_EQ(overlay->hugButton(boId)->text(), "Hug back ♡");
    EXPECT_TRUE(state->error().has_value());
    EXPECT_TRUE(boReceived().isEmpty());
}

TEST_F(DesktopWithBackend, TheQuickMenuSendsAHugAndOpensTheChat)
{
    meetBo();
    signIn();
    open();
    const QString boId = bo.id.toUpper();
    const QRectF visible = character(boId)->visible;
    QTest::mouseClick(overlay, Qt::RightButton, {}, toWidget(visible.center()));
    ASSERT_TRUE(until([&] { return overlay->quickMenu() != nullptr; }));
    QMenu *menu = overlay->quickMenu();
    QStringList rows;
    for (QAction *action : menu->actions())
        rows << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(rows, QStringList({"Wave to Bo", "Send a hug ♡", "—", "Open chat"}));
    // While the menu is open the window covers the whole overlay and takes every click.
    EXPECT_FALSE(overlay->layout().wanted.has_value());
    EXPECT_TRUE(controller.dragging());
    shoot(QStringLiteral("quick_menu"), visible.center());
    // While the chosen step runs (the send, the opening of the chat) the window still takes
    // every click; the menu's state clears only after it.
    QList<bool> whileSending;
    std::optional<bool> whenSelected;
    const QMetaObject::Connection watch = QObject::connect(state.get(), &AppState::changed, [&] {
        if (state->busy())
            whileSending.append(controller.dragging());
        if (!whenSelected && state->selectedFriendId())
            whenSelected = controller.dragging();
    });
    menu->actions().at(1)->trigger();
    ASSERT_TRUE(until([&] { return boReceived().contains("hug"); }));
    // Cleared once the send has finished.
    ASSERT_TRUE(until([&] { return !controller.dragging(); }));
    EXPECT_TRUE(overlay->layout().wanted.has_value());

    QTest::mouseClick(overlay, Qt::RightButton, {}, toWidget(character(boId)->visible.center()));
    ASSERT_TRUE(until([&] { return overlay->quickMenu() != nullptr; }));
    overlay->quickMenu()->actions().at(3)->trigger();
    ASSERT_TRUE(until([&] { return state->selectedFriendId().has_value(); }));
    EXPECT_EQ(state->selectedFriendId()->toUpper(), boId);
    EXPECT_TRUE(controller.appVisible());
    ASSERT_TRUE(until([&] { return !controller.dragging(); }));
    QObject::disconnect(watch);
    ASSERT_FALSE(whileSending.isEmpty());
    EXPECT_FALSE(whileSending.contains(false));
    EXPECT_EQ(whenSelected, std::optional<bool>(true));

    // Dismissed: nothing is sent, the menu state is cleaned up.
    QTest::mouseClick(overlay, Qt::RightButton, {}, toWidget(character(boId)->visible.center()));
    ASSERT_TRUE(until([&] { return overlay->quickMenu() != nullptr; }));
    overlay->quickMenu()->close();
    ASSERT_TRUE(until([&] { return !controller.dragging(); }));
    EXPECT_EQ(boReceived().count("hug"), 1);
}

TEST_F(DesktopWithBackend, ADropMidScreenSettlesAfterFiveSecondsAndIsStored)
{
    meetBo();
    signIn();
    open();
    const QString boId = bo.id.toUpper();
    const QPoint grab = toWidget(character(boId)->visible.center());
    QTest::mousePress(overlay, Qt::LeftButton, {}, grab);
    QTest::mouseMove(overlay, grab + QPoint(-20, -20));
    EXPECT_EQ(overlay->cursor().shape(), Qt::ClosedHandCursor);
    EXPECT_FALSE(overlay->layout().wanted.has_value());
    const QPoint middle = toWidget(QPointF(640, 300));
    QTest::mouseMove(overlay, middle);
    shoot(QStringLiteral("dragging"));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, middle);
    const CompanionLayout::Character *c = character(boId);
    ASSERT_TRUE(c->floating);
    EXPECT_EQ(c->edge, DockEdge::bottom);
    EXPECT_FALSE(c->peek);
    EXPECT_FALSE(overlay->layout().wanted.has_value());
    advance(4.9);
    EXPECT_FALSE(devicePrefs.settings().spotFor(boId).has_value());
    advance(0.2);
    const std::optional<DockPlacement> spot = devicePrefs.settings().spotFor(boId);
    ASSERT_TRUE(spot.has_value());
    EXPECT_TRUE(prefs.value(DevicePrefs::key).toString().contains(boId));
    EXPECT_FALSE(character(boId)->floating);
    // It walks to its new place, then rests there.
    EXPECT_TRUE(overlay->animating());
    advance(0.7);
    EXPECT_FALSE(overlay->animating());
    EXPECT_EQ(overlay->shownBox(boId), character(boId)->box);

    // Dropped 30 px from the left edge of the area, it snaps at once by its centre.
    const QPoint again = toWidget(character(boId)->visible.center());
    QTest::mousePress(overlay, Qt::LeftButton, {}, again);
    QTest::mouseMove(overlay, again + QPoint(10, 10));
    const QRectF box = character(boId)->box;
    const QPointF target = QPointF(30, 500) - box.topLeft() + QPointF(again) + QPointF(10, 10);
    QTest::mouseMove(overlay, toWidget(target));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, toWidget(target));
    EXPECT_FALSE(character(boId)->floating);
    EXPECT_EQ(devicePrefs.settings().spotFor(boId)->edge, DockEdge::left);
}

TEST_F(DesktopWithBackend, AMissedMomentShowsABadgeAndAClickReplaysIt)
{
    meetBo(QStringLiteral("<b>Bo</b> & \u202Eco"));
    boSends(QStringLiteral("wave"), QStringLiteral("while you were out"));
    signIn();
    const QString boId = bo.id.toUpper();
    ASSERT_TRUE(until([&] { return !state->missed().isEmpty(); }));
    open();
    MissedBadge *badge = overlay->badge(boId);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->toolTip(), "1 thing sent while you were away");
    EXPECT_TRUE(badge->isVisible());
    shoot(QStringLiteral("missed_badge"));
    // A click on the friend replays the moment rather than opening the mini chat.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, toWidget(character(boId)->visible.center()));
    ASSERT_TRUE(until([&] { return feed.eventFor(boId).has_value(); }));
    EXPECT_FALSE(overlay->chatWith().has_value());
    EXPECT_FALSE(overlay->miniChat());
}

TEST_F(DesktopWithBackend, AClickOpensTheMiniChatWhereNamesAndWordsShowAsTyped)
{
    const QString name = QStringLiteral("<b>Bo</b> & <img src=x> Ünïcødé 🐾 with a rather long name that goes on");
    meetBo(name);
    signIn();
    ASSERT_TRUE(runTask(state->send(state->friends().first(), *state->catalogue().gesture("wave"),
                                    QStringLiteral("<i>hi</i> & <a href=x>you</a>"))));
    // The overlay sits at an offset inside its parent.
    open(QPoint(0, 0));
    const QString boId = bo.id.toUpper();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, toWidget(character(boId)->visible.center()));
    ASSERT_EQ(overlay->chatWith(), boId);
    settle();
    MiniChat *chat = overlay->miniChat();
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->objectName(), "chat-" + boId);
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(chat->shownTexts(), QStringList({"<i>hi</i> & <a href=x>you</a>"}));
    for (QLabel *label : chat->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    // The card sits above the friend, inside the area, and takes clicks.
    const QRectF card = *overlay->layout().miniChat;
    EXPECT_EQ(card.size(), QSizeF(340, 420));
    EXPECT_LE(card.bottom(), character(boId)->box.top());
    const QRectF placed = QRectF(chat->geometry()).translated(controller.view() ? controller.view()->topLeft() : QPointF());
    EXPECT_LT((placed.topLeft() - card.topLeft()).manhattanLength(), 1.0);
    EXPECT_EQ(placed.size(), card.size());
    EXPECT_TRUE(controller.hitTest(card.center()));
    shoot(QStringLiteral("mini_chat"));

    // Clicking the friend again closes it.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, toWidget(character(boId)->visible.center()));
    settle();
    EXPECT_FALSE(overlay->miniChat());
}

TEST_F(DesktopWithBackend, WorkModeHidesTheCompanionsButNotTheReminders)
{
    meetBo();
    signIn();
    open();
    ASSERT_FALSE(overlay->layout().characters.isEmpty());
    ASSERT_TRUE(runTask(reminders->command(QStringLiteral("/remind in 1 minute stretch")), &time));
    advance(1);
    ASSERT_TRUE(runTask(reminders->command(QStringLiteral("/remind in 1 minute water the plants")), &time));
    advance(61);
    ASSERT_TRUE(until([&] { return reminders->due().size() == 2; }));
    settle();
    ASSERT_TRUE(overlay->reminderPopups());
    EXPECT_TRUE(overlay->reminderPopups()->isVisible());
    shoot(QStringLiteral("reminders"));
    runTask(devicePrefs.update(devicePrefs.settings().copyWith({.workMode = true})));
    settle();
    EXPECT_TRUE(overlay->layout().characters.isEmpty());
    EXPECT_FALSE(overlay->character(bo.id));
    ASSERT_TRUE(overlay->layout().reminders.has_value());
    EXPECT_TRUE(controller.hitTest(overlay->layout().reminders->center()));
}

TEST_F(DesktopWithBackend, PeeksOnEachEdgeSlideOutWhenSomethingArrives)
{
    meetBo();
    signIn();
    const QString boId = bo.id.toUpper();
    runTask(devicePrefs.update(devicePrefs.settings().withSpot(boId, DockPlacement{DockEdge::right, 0.4})));
    open();
    const CompanionLayout::Character *c = character(boId);
    ASSERT_EQ(c->edge, DockEdge::right);
    EXPECT_NEAR(overlay->shownPeek(boId), CompanionLayout::kPeek, 1e-9);
    boSends(QStringLiteral("wave"), QStringLiteral("over here"));
    ASSERT_TRUE(until([&] { return overlay->hugButton(boId) != nullptr; }));
    // The slide out runs 380 ms and overshoots a little before it rests.
    EXPECT_TRUE(overlay->animating());
    double lowest = 1;
    for (int i = 0; i < 30; ++i) {
        time.advance(1.0 / 60);
        lowest = std::min(lowest, overlay->shownPeek(boId));
    }
    EXPECT_LT(lowest, 0);
    EXPECT_NEAR(overlay->shownPeek(boId), 0, 1e-9);
    EXPECT_FALSE(overlay->animating());
    // Resting, nothing more is scheduled by the overlay.
    const int pending = time.pending();
    time.advance(1);
    EXPECT_LE(time.pending(), pending);
}

// Resting characters breathe and blink without repainting the whole overlay: each idle frame
// repaints only where a character stands, also one turned onto a side edge.
TEST_F(DesktopWithBackend, RestingCharactersRepaintOnlyTheirOwnPlace)
{
    struct Paints final : QObject {
        QList<QRegion> regions;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                regions.append(static_cast<QPaintEvent *>(event)->region());
            return false;
        }
    };
    meetBo();
    signIn();
    const QString boId = bo.id.toUpper();
    runTask(devicePrefs.update(devicePrefs.settings().withSpot(boId, DockPlacement{DockEdge::right, 0.4})));
    open();
    advance(3); // the window has shrunk onto the characters
    ASSERT_EQ(overlay->layout().characters.size(), 2);
    QRegion places;
    for (const CompanionLayout::Character &c : overlay->layout().characters)
        places += QRect(toWidget(c.box.topLeft()), c.box.size().toSize()).adjusted(-2, -2, 2, 2);
    Paints paints;
    overlay->installEventFilter(&paints);
    for (int i = 0; i < 12; ++i)
        advance(1.0 / 12);
    overlay->removeEventFilter(&paints);
    ASSERT_FALSE(paints.regions.isEmpty()) << "idle motion runs";
    for (const QRegion &region : std::as_const(paints.regions)) {
        const QRect around = region.boundingRect();
        EXPECT_EQ(places & region, region) << around.x() << "," << around.y() << " " << around.width() << "x" << around.height();
    }
}

TEST_F(DesktopWithBackend, FriendsRestOnEveryEdgeAroundTheFloatingPanel)
{
    meetBo();
    QList<TestUser> more;
    for (const char *name : {"Ana", "Cy", "Dee"}) {
        more << backend->createRegisteredUser(QString::fromLatin1(name));
        backend->makeFriends(me, more.last());
    }
    signIn();
    ASSERT_TRUE(until([&] { return state->friends().size() == 4; }));
    DeviceSettings settings = devicePrefs.settings();
    settings = settings.withSpot(more.at(0).id, DockPlacement{DockEdge::left, 0.3});
    settings = settings.withSpot(more.at(1).id, DockPlacement{DockEdge::top, 0.7});
    settings = settings.withSpot(more.at(2).id, DockPlacement{DockEdge::right, 0.6});
    runTask(devicePrefs.update(settings));
    open();
    for (const auto &[user, edge] : {std::pair{more.at(0), DockEdge::left}, std::pair{more.at(1), DockEdge::top},
                                     std::pair{more.at(2), DockEdge::right}}) {
        const CompanionLayout::Character *c = character(user.id);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->edge, edge);
        // Only the part out of the edge is on screen, and only it takes clicks.
        EXPECT_TRUE(QRectF(0, 0, 1440, 875).contains(c->visible));
        EXPECT_TRUE(controller.hitTest(c->visible.center()));
    }
    advance(2);
    shoot(QStringLiteral("resting_every_edge"));

    // The app as a panel among them.
    AppHostView *panel = openPanel();
    ASSERT_TRUE(controller.panelOpen());
    EXPECT_FALSE(overlay->layout().wanted.has_value());
    shoot(QStringLiteral("floating_panel"));
    delete panel;
}

TEST_F(DesktopWithBackend, MyOwnCharacterOpensTheAppOrTheAssistant)
{
    meetBo();
    makeZorli();
    signIn();
    open();
    const QString meId = me.id.toUpper();
    ASSERT_TRUE(character(meId));
    EXPECT_TRUE(overlay->character(meId)->values().mirrored);
    EXPECT_FALSE(overlay->badge(meId));
    // The assistant on: a click toggles its panel beside me, and I stop peeking while it is open.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, toWidget(character(meId)->visible.center()));
    settle();
    EXPECT_TRUE(controller.zorliOpen());
    ASSERT_TRUE(overlay->assistantPanel());
    EXPECT_FALSE(character(meId)->peek);
    const QRectF panel = *overlay->layout().assistant;
    EXPECT_NEAR(panel.center().x(), std::clamp(character(meId)->box.center().x(), 8 + 190.0, 1440 - 8 - 190.0), 1e-9);
    EXPECT_TRUE(controller.hitTest(panel.center()));
    // Still at the set-up: the panel brings its own close button.
    EXPECT_TRUE(overlay->assistantPanel()->closeButton()->isVisibleTo(overlay));
    advance(1);
    shoot(QStringLiteral("assistant_panel"));
    QTest::mouseClick(overlay->assistantPanel()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(controller.zorliOpen());
    EXPECT_FALSE(overlay->assistantPanel());

    // The assistant off: a click opens the app.
    runTask(zorli->setEnabled(false), &time);
    settle();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, toWidget(character(meId)->visible.center()));
    settle();
    EXPECT_FALSE(controller.zorliOpen());
    EXPECT_TRUE(controller.appVisible());
}

TEST_F(DesktopWithBackend, TheMiniChatShowsTheLastFortyAndSendsFromItsInput)
{
    meetBo();
    for (int i = 1; i <= 41; ++i)
        boSends(QStringLiteral("wave"), QStringLiteral("note %1").arg(i));
    signIn();
    ASSERT_TRUE(until([&] { return state->conversation(state->friends().first()).size() == 41; }));
    const Profile friendProfile = state->friends().first();
    int closes = 0;
    int opens = 0;
    MiniChat chat(*state, friendProfile, reminders.get(), [&] { ++closes; }, [&] { ++opens; });
    chat.setParent(&window);
    chat.move(500, 200);
    chat.show();
    window.show();
    settle();
    const QStringList shown = chat.shownTexts();
    ASSERT_EQ(shown.size(), 40);
    EXPECT_EQ(shown.first(), "note 2");
    EXPECT_EQ(shown.last(), "note 41");
    const int gestures = int(state->gesturesFor(friendProfile).size());
    ASSERT_GT(gestures, 8);
    EXPECT_EQ(chat.chips().size(), 8);

    const auto sentCount = [&] { return proxy->count(testDeviceName(), "POST", "v2/moments"); };
    const int before = sentCount();
    // Enter on nothing: neither a reminder nor a wave.
    QTest::keyClick(chat.input(), Qt::Key_Return);
    settle();
    EXPECT_EQ(sentCount(), before);
    EXPECT_TRUE(reminders->mine().isEmpty());
    // A reminder command goes to the reminder centre and nothing is sent.
    chat.input()->setText(QStringLiteral("/remind in 10 minutes call Bo"));
    QTest::keyClick(chat.input(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return chat.input()->text().isEmpty(); }));
    EXPECT_EQ(reminders->mine().size(), 1);
    EXPECT_EQ(sentCount(), before);
    // Words go out as a wave; while it is under way the chips cannot be pressed.
    chat.input()->setText(QStringLiteral("  see you soon  "));
    QTest::keyClick(chat.input(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return state->busy(); }));
    for (QAbstractButton *chip : chat.chips())
        EXPECT_FALSE(chip->isEnabled());
    ASSERT_TRUE(until([&] { return !state->busy() && chat.input()->text().isEmpty(); }));
    // The sent words join the conversation once the state has them (moments of one second may
    // sort either way, so only their presence is checked).
    EXPECT_TRUE(until([&] { return chat.shownTexts().contains("see you soon"); }));
    EXPECT_EQ(chat.shownTexts().size(), 40);
    for (QAbstractButton *chip : chat.chips())
        EXPECT_TRUE(chip->isEnabled());
    // A refused send keeps the words and shows the error.
    refuseMoments = true;
    chat.input()->setText(QStringLiteral("still there?"));
    QTest::mouseClick(chat.chips().first(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !state->busy() && state->error().has_value(); }));
    EXPECT_EQ(chat.input()->text(), "still there?");
    EXPECT_EQ(chat.errorText().isEmpty(), false);
    ScreenHarness("companion", "mini_chat").shoot(&chat, QStringLiteral("error"));
}

TEST_F(DesktopWithBackend, TheDesktopPageWritesOverTheSettingsOfTheMoment)
{
    meetBo(QStringLiteral("Bo"));
    signIn();
    const QString boId = bo.id.toUpper();
    openPage();
    // A spot the overlay stores while the page is open survives a flip of another switch.
    runTask(devicePrefs.update(devicePrefs.settings().withSpot(boId, DockPlacement{DockEdge::left, 0.3})));
    QTest::mouseClick(page->row("Sneak off the edge when idle")->toggle(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(devicePrefs.settings().peekWhenIdle());
    EXPECT_EQ(devicePrefs.settings().spotFor(boId), (DockPlacement{DockEdge::left, 0.3}));
    // Work mode switched from elsewhere stays on when the page flips the sound.
    runTask(devicePrefs.update(devicePrefs.settings().copyWith({.workMode = true})));
    settle();
    EXPECT_TRUE(page->row("Work mode")->value());
    EXPECT_TRUE(page->workModeLine()->isVisibleTo(page));
    QTest::mouseClick(page->row("Cute sound for new messages")->toggle(), Qt::LeftButton);
    EXPECT_TRUE(devicePrefs.settings().workMode());
    EXPECT_FALSE(devicePrefs.settings().sound());
    page->people()->setExpanded(true);
    settle();
    page->adjustSize(); // the opened list takes its room, as in the settings screen's scrolling column
    ScreenHarness("settings", "desktop").shoot(page, QStringLiteral("work_mode"));
    QTest::mouseClick(page->row("Work mode")->toggle(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->workModeLine()->isVisibleTo(page));

    // Putting everyone back forgets every spot.
    QTest::mouseClick(page->putBack(), Qt::LeftButton);
    EXPECT_TRUE(devicePrefs.settings().spots().isEmpty());
}

TEST_F(DesktopWithBackend, TheDesktopPageShowsWhatIsStored)
{
    meetBo(QStringLiteral("Bo"));
    signIn();
    const QString boId = bo.id.toUpper();
    // A hidden friend stored in lower case still matches; a pop-up time not offered shows 30 s.
    runTask(devicePrefs.update(devicePrefs.settings().copyWith(
        {.visibility = AvatarVisibility().copyWith({.hiddenPeople = QSet<QString>{bo.id.toLower()}}), .avatarScale = 0.95,
         .popUpSeconds = 45})));
    openPage();
    ASSERT_TRUE(page->people());
    ASSERT_TRUE(page->personRow(boId));
    EXPECT_FALSE(page->personRow(boId)->value());
    EXPECT_EQ(page->popUp()->currentText(), "30 seconds");
    EXPECT_EQ(devicePrefs.settings().popUpSeconds(), 45);
    EXPECT_EQ(page->scaleLabel()->text(), "95%");
    EXPECT_EQ(page->scaleSlider()->value(), 7);
    ScreenHarness("settings", "desktop").shoot(page, QStringLiteral("stored"));
    QTest::mouseClick(page->resetScale(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->scaleLabel()->text(), "100%");
    page->popUp()->setCurrentIndex(3);
    emit page->popUp()->activated(3);
    EXPECT_EQ(devicePrefs.settings().popUpSeconds(), 120);
    // Dragging the slider stores every step.
    page->scaleSlider()->setValue(18);
    EXPECT_DOUBLE_EQ(devicePrefs.settings().avatarScale(), 1.5);
    EXPECT_EQ(page->scaleLabel()->text(), "150%");

    // Friend switches show the friend back; hidden mode disables them and "Show my own avatar" only.
    page->people()->setExpanded(true);
    QTest::mouseClick(page->personRow(boId)->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(devicePrefs.settings().visibility().isPersonVisible(boId));
    QTest::mouseClick(page->display()->segment("hidden"), Qt::LeftButton);
    settle();
    EXPECT_EQ(devicePrefs.settings().visibility().display(), AvatarDisplay::hidden);
    EXPECT_EQ(page->displayDescription()->text(), "Nothing floats on your desktop. Messages and sparks still arrive.");
    EXPECT_FALSE(page->row("Show my own avatar")->isEnabled());
    EXPECT_FALSE(page->personRow(boId)->isEnabled());
    EXPECT_TRUE(page->display()->isEnabled());
    EXPECT_TRUE(page->display()->segment("always")->isEnabled());
    ScreenHarness("settings", "desktop").shoot(page, QStringLiteral("hidden"));
}

TEST_F(DesktopWithBackend, TheLoginSwitchAsksTheHostFirst)
{
    me = backend->createRegisteredUser(QStringLiteral("Kim"));
    ASSERT_TRUE(runTask(state->signIn(me.email, me.password)));
    bool allow = false;
    QList<bool> asked;
    openPage([&](bool on) -> QCoro::Task<bool> {
        asked << on;
        co_return allow;
    });
    // Without friends there is nothing to choose from.
    EXPECT_FALSE(page->people());
    SwitchRow *login = page->row("Open Vimbo Zorli when I log in");
    QTest::mouseClick(login->toggle(), Qt::LeftButton);
    settle();
    EXPECT_EQ(asked, QList<bool>({true}));
    EXPECT_FALSE(login->value());
    EXPECT_FALSE(devicePrefs.settings().launchAtLogin());
    EXPECT_EQ(messenger->message(),
              "Your computer did not allow that. You can add Vimbo Zorli to your login items in system settings.");
    allow = true;
    QTest::mouseClick(login->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(login->value());
    EXPECT_TRUE(devicePrefs.settings().launchAtLogin());
}

} // namespace
