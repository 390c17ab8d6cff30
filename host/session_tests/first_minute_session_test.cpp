// The first minute of a new user on a real desktop: a fresh home, the program's window and
// services in this process on Xvfb with a compositor, a tray panel and the window manager that
// ZQ_WINDOW_MANAGER names (openbox, or none), on a screen of ZQ_SCREEN_SIZE (1440x900 unless set).
// The user signs up through the window with the code from the outbox; the app moves onto the
// desktop as a panel that stays open and in front; the first-run cards come one at a time, each
// with the keyboard where it says; then a friend's high five arrives beside the panel, whole.
// Screenshots of each step go to build/pictures/session/first_minute_<manager>_<size>/.

#include "app/app_services.h"
#include "app/companion/companion_controller.h"
#include "app/companion/views/companion_overlay.h"
#include "app/companion/views/hug_back_button.h"
#include "app/encryption/views/code_box.h"
#include "app/encryption/views/e2ee_gate.h"
#include "app/state/app_state.h"
#include "app/views/vimbo_zorli_app.h"
#include "host/session_tests/hosted_app.h"
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/shown_widgets.h"
#include "host/session_tests/x11_probe.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/test_paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zq {
namespace {

using namespace zq::testing;

QSize screenSize()
{
    const QStringList parts = qEnvironmentVariable("ZQ_SCREEN_SIZE", QStringLiteral("1440x900")).split(u'x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize(1440, 900);
}

QString pictures()
{
    const QSize size = screenSize();
    return outputDir(QStringLiteral("session/first_minute_%1_%2x%3")
                         .arg(windowManagerFromEnvironment() == WindowManager::Openbox ? QStringLiteral("openbox")
                                                                                        : QStringLiteral("none"))
                         .arg(size.width())
                         .arg(size.height()));
}

void shoot(const QString &name)
{
    QTest::qWait(400); // what moves settles into a frame a person would see
    screenImage().save(pictures() + u'/' + name + QStringLiteral(".png"));
}

bool waitFor(const std::function<bool()> &done, int ms = 20000)
{
    return QTest::qWaitFor(done, ms);
}

bool viewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection(), xcb_get_window_attributes(connection(), window), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return shown;
}

QString logText(const HostedApp &app)
{
    QFile file(app.logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The panel is up and in front at the screen's middle: the window is mapped, the controller has the
// panel open, and most of the screen's middle shows what the app paints there (a character may move
// between the two pictures).
::testing::AssertionResult panelInFront(HostedApp &app, const CompanionController &controller)
{
    if (!controller.panelOpen() || controller.mode() != CompanionMode::floating)
        return ::testing::AssertionFailure() << "the panel is not open";
    if (!app.window.windowHandle() || !viewable(xcb_window_t(app.window.windowHandle()->winId())))
        return ::testing::AssertionFailure() << "the window is not mapped";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect middle(screen.center() - QPoint(100, 60), QSize(200, 120));
    const double shown = shownAsPainted(&app.window, middle);
    if (shown < 0.75)
        return ::testing::AssertionFailure() << "the middle shows the app in " << shown * 100 << " % only";
    return ::testing::AssertionSuccess();
}

// A card's control is whole where the user can reach it: not cut by the panel, a scroll area or the
// screen's edge, and the screen shows it as the app paints it.
::testing::AssertionResult wholeOnScreen(const CompanionController &controller, QWidget *control)
{
    if (!control || !control->isVisible())
        return ::testing::AssertionFailure() << "not shown";
    for (const QWidget *w = control; w->parentWidget(); w = w->parentWidget()) {
        const QRect inParent = control->rect().translated(control->mapTo(w->parentWidget(), QPoint(0, 0)));
        if (!w->parentWidget()->rect().contains(inParent))
            return ::testing::AssertionFailure() << "cut by " << w->parentWidget()->metaObject()->className();
    }
    const QRect global(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (!screen.contains(global))
        return ::testing::AssertionFailure() << "off the screen at " << global.y() << "+" << global.height();
    auto *overlay = qobject_cast<CompanionOverlay *>(shownOfClass("zq::CompanionOverlay"));
    if (overlay && controller.panelRect()) {
        const QRect panel = controller.panelRect()->toAlignedRect().translated(overlay->mapToGlobal(QPoint(0, 0)));
        if (!panel.contains(global))
            return ::testing::AssertionFailure() << "outside the panel, whose bottom is " << panel.bottom();
    }
    const double shown = shownAsPainted(control->window(), global);
    if (shown < 0.9)
        return ::testing::AssertionFailure() << "shown as painted in " << shown * 100 << " % only";
    return ::testing::AssertionSuccess();
}

TEST(FirstMinute, SignUpThenThePanelStaysInFrontAndTheCardsComeOneAtATimeThenAFriendArrivesInView)
{
    LocalBackend backend;
    qputenv("ZQ_BACKEND_URL", backend.baseUrl().toUtf8());
    HostedApp app;
    ASSERT_TRUE(waitFor([&] { return app.root() != nullptr; }));
    const AppServices &services = app.root()->services();
    const CompanionController &controller = *services.companionController;
    AppState &state = *services.state;
    ASSERT_TRUE(waitFor([&] { return state.phase() == Phase::signedOut; }));
    ASSERT_TRUE(waitFor([&] { return controller.trayUp(); })) << "no tray on this desktop";
    ASSERT_TRUE(waitFor([&] { return shownField(QStringLiteral("Email")) != nullptr; }));
    // Placed by the window manager, where it stays.
    ASSERT_TRUE(waitFor([&] { return app.window.windowHandle() && app.window.windowHandle()->isExposed(); }));
    shoot(QStringLiteral("01_sign_in"));

    // Sign-up, through the window.
    const QString email = QStringLiteral("ada@example.com");
    ASSERT_TRUE(clickWidget(shownControl(QStringLiteral("New here? Create an account"))));
    ASSERT_TRUE(waitFor([&] { return shownControl(QStringLiteral("Create account")) != nullptr; }, 5000));
    ASSERT_TRUE(clickWidget(shownField(QStringLiteral("Email"))));
    ASSERT_TRUE(type(email));
    ASSERT_TRUE(clickWidget(shownField(QStringLiteral("Password"))));
    ASSERT_TRUE(type(QStringLiteral("ada-secret-1")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitFor([&] { return shownField(QStringLiteral("6-digit code")) != nullptr && backend.mailCount(email) > 0; }))
        << state.error().value_or(QStringLiteral("no error")).toStdString();
    shoot(QStringLiteral("02_code_sent"));
    ASSERT_TRUE(clickWidget(shownField(QStringLiteral("6-digit code"))));
    ASSERT_TRUE(type(backend.latestCode(email)));
    QElapsedTimer sinceCode;
    ASSERT_TRUE(key(QStringLiteral("Return")));
    sinceCode.start();

    // 1, 3 and 6 s after the code: the panel is up, in front, over the middle of the screen.
    for (const int second : {1, 3, 6}) {
        QTest::qWait(int(std::max<qint64>(0, second * 1000 - sinceCode.elapsed())));
        EXPECT_TRUE(panelInFront(app, controller)) << "at " << second << " s";
        shoot(QStringLiteral("03_panel_at_%1s").arg(second));
    }
    EXPECT_FALSE(logText(app).contains(QStringLiteral("panel: put away"))) << logText(app).toStdString();

    // The recovery key first: the gate alone, with the keyboard on its copy button.
    E2eeGate *gate = nullptr;
    ASSERT_TRUE(waitFor([&] { return (gate = app.root()->gate()) && gate->showing() && gate->isVisible(); }));
    EXPECT_EQ(shownOfClass("zq::NamePrompt"), nullptr);
    EXPECT_EQ(shownOfClass("zq::IntroTour"), nullptr);
    QToolButton *copy = nullptr;
    for (CodeBox *box : gate->findChildren<CodeBox *>())
        if (box->isVisible() && box->copyButton())
            copy = box->copyButton();
    ASSERT_NE(copy, nullptr);
    // The widget the window gives the keyboard to (whether the window manager lets the window have
    // the keyboard now is its own affair).
    EXPECT_TRUE(waitFor([&] { return app.window.focusWidget() == copy; }, 5000))
        << (app.window.focusWidget() ? app.window.focusWidget()->metaObject()->className() : "nothing");
    auto *saved = qobject_cast<QCheckBox *>(shownControl(QStringLiteral("I saved my recovery key")));
    QWidget *done = shownControl(QStringLiteral("Done"));
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(done, nullptr);
    shoot(QStringLiteral("04_gate"));
    // On a small screen too: the card is whole, its key, tick and Done in view.
    EXPECT_TRUE(wholeOnScreen(controller, copy));
    EXPECT_TRUE(wholeOnScreen(controller, saved));
    EXPECT_TRUE(wholeOnScreen(controller, done));

    // Typing before turning to it changes no tick.
    ASSERT_TRUE(type(QStringLiteral("Ada Lovelace")));
    EXPECT_FALSE(saved->isChecked());
    EXPECT_FALSE(done->isEnabled());
    ASSERT_TRUE(clickWidget(copy));
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard() && !QGuiApplication::clipboard()->text().isEmpty(); }, 5000));
    ASSERT_TRUE(clickWidget(saved));
    ASSERT_TRUE(waitFor([&] { return saved->isChecked() && done->isEnabled(); }, 5000));
    shoot(QStringLiteral("05_gate_ticked"));
    EXPECT_TRUE(wholeOnScreen(controller, done));
    ASSERT_TRUE(clickWidget(done));
    ASSERT_TRUE(waitFor([&] { return !gate->isVisible(); }));

    // The name next, alone, its field taking the keyboard.
    QWidget *nameField = nullptr;
    ASSERT_TRUE(waitFor([&] { return (nameField = shownField(QStringLiteral("Your name"))) != nullptr; }));
    EXPECT_EQ(shownOfClass("zq::IntroTour"), nullptr);
    EXPECT_TRUE(waitFor([&] { return app.window.focusWidget() == nameField; }, 5000))
        << (app.window.focusWidget() ? app.window.focusWidget()->metaObject()->className() : "nothing");
    shoot(QStringLiteral("06_name"));
    EXPECT_TRUE(wholeOnScreen(controller, nameField));
    EXPECT_TRUE(wholeOnScreen(controller, shownControl(QStringLiteral("Save"))));
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(QStringLiteral("Ada Lovelace")));
    EXPECT_EQ(qobject_cast<QLineEdit *>(nameField)->text(), QStringLiteral("Ada Lovelace"));
    ASSERT_TRUE(clickWidget(shownControl(QStringLiteral("Save"))));
    ASSERT_TRUE(waitFor([&] { return !state.needsName(); }));

    // The tour, then home.
    ASSERT_TRUE(waitFor([&] { return shownOfClass("zq::IntroTour") != nullptr; }));
    shoot(QStringLiteral("07_tour"));
    EXPECT_TRUE(wholeOnScreen(controller, shownControl(QStringLiteral("Next"))));
    EXPECT_TRUE(wholeOnScreen(controller, shownControl(QStringLiteral("Skip intro"))));
    ASSERT_TRUE(clickWidget(shownControl(QStringLiteral("Skip intro"))));
    ASSERT_TRUE(waitFor([&] { return shownOfClass("zq::IntroTour") == nullptr; }));
    // The tour's fade out may still be on its way to the screen.
    ::testing::AssertionResult home = ::testing::AssertionFailure();
    EXPECT_TRUE(waitFor([&] { return bool(home = panelInFront(app, controller)); }, 3000)) << home.message();
    shoot(QStringLiteral("08_home"));

    // Sam, a friend, sends a plain high five: his bubble and its button come whole, beside the panel.
    TestUser typed;
    typed.email = email;
    typed.password = QStringLiteral("ada-secret-1");
    const TestUser ada = backend.signIn(typed);
    const TestUser sam = backend.createRegisteredUser(QStringLiteral("Sam"), QStringLiteral("sam@example.com"));
    backend.makeFriends(sam, ada);
    const QString samId = sam.id.toUpper();
    ASSERT_TRUE(waitFor([&] { return state.personById(sam.id).has_value(); }));
    QProcess friendTool;
    friendTool.setProcessChannelMode(QProcess::ForwardedChannels);
    friendTool.start(QStringLiteral(ZQ_FRIEND_EXE),
                     {QStringLiteral("--email"), sam.email, QStringLiteral("--password"), sam.password,
                      QStringLiteral("--backend"), backend.baseUrl(), QStringLiteral("--key"), backend.publishableKey(),
                      QStringLiteral("--data"), backend.dataDir(), QStringLiteral("send"), QStringLiteral("highfive"),
                      QStringLiteral("--text"), QStringLiteral("nice work today"), QStringLiteral("--to"),
                      QStringLiteral("Ada Lovelace")});
    ASSERT_TRUE(waitFor([&] { return friendTool.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(friendTool.exitCode(), 0);

    auto *overlay = qobject_cast<CompanionOverlay *>(shownOfClass("zq::CompanionOverlay"));
    ASSERT_NE(overlay, nullptr);
    HugBackButton *pill = nullptr;
    ASSERT_TRUE(waitFor([&] { return overlay->bubbleRect(samId) && (pill = overlay->hugButton(samId)) && pill->isVisible(); }));
    QTest::qWait(1500); // the character has walked in and the bubble has grown
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect bubble(overlay->mapToGlobal(overlay->bubbleRect(samId)->toAlignedRect().topLeft()),
                       overlay->bubbleRect(samId)->toAlignedRect().size());
    const QRect button(pill->mapToGlobal(QPoint(0, 0)), pill->size());
    const QRect panel = controller.panelRect()->toAlignedRect().translated(overlay->mapToGlobal(QPoint(0, 0)));
    shoot(QStringLiteral("09_high_five"));
    EXPECT_TRUE(screen.contains(bubble)) << bubble.x() << "," << bubble.y();
    EXPECT_TRUE(screen.contains(button));
    EXPECT_FALSE(panel.intersects(bubble)) << "panel bottom " << panel.bottom() << ", bubble top " << bubble.top();
    EXPECT_FALSE(panel.intersects(button));
    // What the screen shows there is the overlay's own picture of them.
    EXPECT_GT(shownAsPainted(overlay, bubble), 0.9);
    EXPECT_GT(shownAsPainted(overlay, button), 0.9);
    // My own welcome, when it still shows, stays whole beside it: neither covers the other.
    if (const std::optional<QRectF> mine = overlay->bubbleRect(ada.id.toUpper())) {
        const QRect welcome(overlay->mapToGlobal(mine->toAlignedRect().topLeft()), mine->toAlignedRect().size());
        EXPECT_TRUE(screen.contains(welcome));
        EXPECT_FALSE(welcome.intersects(bubble)) << "welcome at " << welcome.x() << ", Sam's at " << bubble.x();
        EXPECT_FALSE(welcome.intersects(button));
        EXPECT_FALSE(panel.intersects(welcome));
        EXPECT_GT(shownAsPainted(overlay, welcome), 0.9);
    }
    EXPECT_TRUE(panelInFront(app, controller));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    zq::testing::PrivateHome home;
    zq::testing::PrivateDesktop desktop;
    zq::testing::DesktopSetup setup;
    setup.screen = zq::screenSize();
    setup.keyring = true;
    setup.compositor = true;
    setup.windowManager = zq::testing::windowManagerFromEnvironment();
    setup.tray = zq::testing::TrayPanel::Dark;
    if (!desktop.start(setup))
        return 1;
    return zq::testing::runHostedAppTests(argc, argv);
}
