// The app's window on a real X server: this program starts its own Xvfb of 1440 by 900 with no
// window manager, runs the window host against it and reads back through xcb what the server keeps:
// the window's bounds, its overlay states and its input shape, and where clicks land.
#include "app/companion/companion_controller.h"
#include "app/companion/views/app_host_view.h"
#include "app/shell/window_manager_host.h"
#include "host/main_window.h"
#include "host/raw_motion_watcher.h"
#include "platform/screen_information.h"
#include "host/qt_window_manager.h"
#include "host/session_tests/private_desktop.h"
#include "host/session_tests/x11_keys.h"
#include "host/session_tests/x11_probe.h"
#include "platform/screen_information.h"
#include "zq_core/clock.h"
#include "zq_core/timers.h"
#include "zq_testing/run_task.h"
#include "zq_testing/test_paths.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QRegion>
#include <QTest>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>


namespace zq {
namespace {

using namespace zq::testing;

// Counts presses of the left button.
class Presses final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++count;
        return false;
    }
};


struct Window {
    SystemClock clock;
    QtTimers timers;
    MainWindow main{clock, timers, {}};
    std::unique_ptr<zq::WindowManager> manager = makeWindowManager();
    std::unique_ptr<ScreenInformation> screens = makeScreenInformation();
    std::unique_ptr<WindowManagerHost> host;

    explicit Window(QSize size)
    {
        main.resize(size);
        main.move(40, 30);
        main.winId();
        manager->attach(main.windowHandle());
        host = std::make_unique<WindowManagerHost>(&main, manager.get(), screens.get(), nullptr);
    }
    xcb_window_t id() const { return xcb_window_t(main.windowHandle()->winId()); }
};

TEST(X11Window, InitSetsTheTitleAndOnlyGrowsAWindowTooSmall)
{
    Window fine(QSize(800, 600));
    fine.host->init();
    EXPECT_EQ(fine.main.windowTitle(), QStringLiteral("Vimbo Zorli"));
    EXPECT_EQ(fine.main.windowHandle()->minimumSize(), QSize(720, 520));
    EXPECT_EQ(fine.main.geometry(), QRect(40, 30, 800, 600));

    Window narrow(QSize(700, 900));
    narrow.host->init();
    EXPECT_EQ(narrow.main.geometry(), QRect(170, 70, 1100, 760));
}

TEST(X11Window, TheOverlayIsStickyAboveAndOutOfTheTaskbarAndTheOrdinaryBoundsComeBack)
{
    Window w(QSize(900, 640));
    w.host->showNormal();
    sync();
    const Box ordinary = *w.host->currentBounds();
    EXPECT_EQ(ordinary, (Box{40, 30, 900, 640}));

    const Box got = w.host->showOverlay(Box{0, 0, 1440, 900});
    w.host->showOverlay(Box{0, 0, 1440, 900}); // a second time keeps the ordinary bounds
    sync();
    EXPECT_EQ(got, (Box{0, 0, 1440, 900}));
    EXPECT_TRUE(w.main.isVisible());
    EXPECT_TRUE(w.main.windowHandle()->flags() & Qt::FramelessWindowHint);
    const QList<quint32> states = property(w.id(), "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char *state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(atom(state))) << state;
    EXPECT_EQ(property(w.id(), "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), QList<quint32>{0xFFFFFFFF});

    w.host->showNormal();
    sync();
    EXPECT_EQ(*w.host->currentBounds(), ordinary);
    EXPECT_FALSE(w.main.windowHandle()->flags() & Qt::FramelessWindowHint);
    const QList<quint32> after = property(w.id(), "_NET_WM_STATE", XCB_ATOM_ATOM);
    EXPECT_FALSE(after.contains(atom("_NET_WM_STATE_STICKY")));
    EXPECT_FALSE(after.contains(atom("_NET_WM_STATE_SKIP_TASKBAR")));
}

// The window is made anew for each change of form. The panel the user opens takes the keyboard in
// its new form, and the app's own controls have it there: the field that had it takes what is typed.
TEST(X11Window, TheOpenPanelAndTheOrdinaryWindowTakeTheKeyboardThroughEachChangeOfForm)
{
    Window w(QSize(900, 640));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    column->addWidget(field);
    w.main.setContent(content);
    w.host->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w.main; }, 5000));
    field->setFocus();
    QString typed;
    const auto takesKeys = [&](const char *form) {
        const bool active = QTest::qWaitFor([&] { return QApplication::activeWindow() == &w.main; }, 5000);
        EXPECT_TRUE(active) << form;
        EXPECT_EQ(QApplication::focusWidget(), field) << form;
        typed += QLatin1Char('k');
        typeText(QStringLiteral("k"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == typed; }, 5000)) << form << ": " << field->text().toStdString();
    };
    for (int round = 0; round < 3; ++round) {
        w.host->showOverlay(Box{0, 0, 1440, 900});
        w.host->focus(); // the panel is opened
        takesKeys("panel");
        w.host->showNormal();
        takesKeys("window");
    }
}

TEST(X11Window, TheInputShapeIsTheKeptRegionWhileClickThroughElseTheWindow)
{
    Window w(QSize(900, 640));
    w.host->showOverlay(Box{0, 25, 1440, 875});
    sync();
    struct Case {
        bool on;
        QList<QRectF> keep;
        QList<QRect> shape;
    };
    const Case cases[] = {
        {true, {QRectF(100, 700, 140, 150)}, {QRect(100, 700, 140, 150)}},
        {true, {QRectF(0.5, 10.2, 20, 20), QRectF(500, 0, 10, 875)}, {QRect(0, 10, 21, 21), QRect(500, 0, 10, 875)}},
        {true, {}, {}},
        {false, {QRectF(1, 1, 1, 1)}, {QRect(0, 0, 1440, 875)}},
    };
    for (const Case &c : cases) {
        w.host->setClickThrough(c.on, c.keep);
        sync();
        // The server keeps the region in bands of its own making: compare the areas covered.
        QRegion shape, wanted;
        for (const QRect &r : inputShape(w.id()))
            shape += r;
        // The shape is kept in device pixels.
        const double ratio = w.main.devicePixelRatioF();
        for (const QRect &r : c.shape)
            wanted += QRect(int(r.x() * ratio), int(r.y() * ratio), int(r.width() * ratio), int(r.height() * ratio));
        EXPECT_EQ(shape, wanted) << c.on << " " << c.keep.size();
    }
    // The drawing is never cut: the bounding shape stays the whole window.
    xcb_shape_get_rectangles_reply_t *bounding = xcb_shape_get_rectangles_reply(
        connection(), xcb_shape_get_rectangles(connection(), w.id(), XCB_SHAPE_SK_BOUNDING), nullptr);
    ASSERT_NE(bounding, nullptr);
    ASSERT_EQ(xcb_shape_get_rectangles_rectangles_length(bounding), 1);
    EXPECT_EQ(xcb_shape_get_rectangles_rectangles(bounding)->width, int(1440 * w.main.devicePixelRatioF()));
    free(bounding);
}

TEST(X11Window, ClicksOnEmptyDesktopReachTheWindowBeneathAndOnContentTheOverlay)
{
    QWidget beneath;
    beneath.setGeometry(0, 0, 1440, 900);
    beneath.show();
    Presses below;
    beneath.windowHandle()->installEventFilter(&below);
    Window w(QSize(900, 640));
    Presses above;
    w.host->showOverlay(Box{0, 25, 1440, 875});
    w.main.windowHandle()->installEventFilter(&above);
    w.main.raise();
    w.host->setClickThrough(true, {QRectF(100, 700, 140, 150)});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    sync();

    clickAt(QPoint(700, 300)); // empty desktop
    ASSERT_TRUE(QTest::qWaitFor([&] { return below.count == 1; }));
    EXPECT_EQ(above.count, 0);
    clickAt(QPoint(150, 25 + 760)); // the reported rectangle
    ASSERT_TRUE(QTest::qWaitFor([&] { return above.count == 1; }));
    EXPECT_EQ(below.count, 1);
    // Taking every click: the same empty point now reaches the overlay.
    w.host->setClickThrough(false, {});
    sync();
    clickAt(QPoint(700, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return above.count == 2; }));
    EXPECT_EQ(below.count, 1);
}

// A desktop to look at: a soft gradient with a plain window on it.
class Desktop final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(0x5B, 0x7D, 0xB1));
        sky.setColorAt(1, QColor(0xC9, 0x8B, 0xB9));
        p.fillRect(rect(), sky);
        p.fillRect(QRect(900, 120, 420, 300), QColor(0xEE, 0xEE, 0xEE));
        p.fillRect(QRect(900, 120, 420, 28), QColor(0x44, 0x44, 0x4C));
    }
};

// Stand-ins for the companions: round shapes resting on the bottom edge.
class StandIns final : public QWidget {
public:
    QList<QRectF> rects{QRectF(60, 725, 140, 150), QRectF(1240, 725, 140, 150), QRectF(0, 300, 150, 140)};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (const QRectF &r : rects) {
            p.setBrush(QColor(0xF2, 0xA6, 0x5A));
            p.setPen(QPen(QColor(0x46, 0x3C, 0x48), 3));
            p.drawEllipse(r.adjusted(10, 10, -10, -10));
        }
    }
};

TEST(X11Window, PicturesOfTheOrdinaryWindowAndThePanelAmongCompanionsOnTheDesktop)
{
    Desktop desktop;
    desktop.setGeometry(0, 0, 1440, 900);
    desktop.show();
    Window w(QSize(1040, 720));
    QtTimers timers;
    CompanionController controller(w.host.get(), timers);
    auto *content = new QWidget;
    auto *stack = new QStackedLayout(content);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto *standIns = new StandIns;
    stack->addWidget(standIns);
    auto *pages = new QWidget;
    pages->setAutoFillBackground(true);
    QPalette paper = pages->palette();
    paper.setColor(QPalette::Window, QColor(0xFA, 0xF7, 0xF1));
    pages->setPalette(paper);
    auto *column = new QVBoxLayout(pages);
    column->addWidget(new QLabel(QStringLiteral("The app's pages")));
    auto *host = new AppHostView(&controller, pages);
    stack->addWidget(host);
    host->raise();
    w.main.setContent(content);
    controller.hitTest = [standIns](QPointF p) {
        return std::any_of(standIns->rects.begin(), standIns->rects.end(), [p](const QRectF &r) { return r.contains(p); });
    };
    controller.interactiveRegion = [standIns] { return standIns->rects; };

    const auto grab = [](const QString &name, QPoint paperAt) {
        QImage shot;
        const bool settled = QTest::qWaitFor([&] {
            sync();
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return shot.pixelColor(paperAt) == QColor(0xFA, 0xF7, 0xF1);
        });
        EXPECT_TRUE(settled) << name.toStdString();
        shot.save(testing::outputDir(QStringLiteral("companion")) + QLatin1Char('/') + name);
        return shot;
    };

    testing::runTask(controller.init());
    controller.apply(DesiredWindow::normal());
    w.host->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    const QImage ordinary = grab(QStringLiteral("desktop_ordinary.png"), QPoint(40 + 500, 30 + 600));
    EXPECT_EQ(ordinary.pixelColor(40 + 500, 30 + 600), QColor(0xFA, 0xF7, 0xF1));

    controller.setTrayUp(true);
    testing::runTask(controller.openApp());
    controller.apply(DesiredWindow::overlay(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.panelRect().has_value(); }));
    const QPoint origin(int(controller.overlay().x), int(controller.overlay().y));
    const QPoint inBar = origin + controller.panelRect()->topLeft().toPoint() + QPoint(400, 10);
    const QImage floating = grab(QStringLiteral("desktop_panel.png"), inBar);
    // The panel on paper, the desktop through the empty overlay, a companion where it rests.
    EXPECT_EQ(floating.pixelColor(inBar), QColor(0xFA, 0xF7, 0xF1));
    const QColor empty = floating.pixelColor(700, 880);
    EXPECT_GT(empty.blue(), empty.green()) << "the gradient shows through";
    EXPECT_EQ(floating.pixelColor(origin + QPoint(130, 800)), QColor(0xF2, 0xA6, 0x5A));
    controller.dispose();
}

// The pointer watch of the host program hears the server's own motion events: each movement of the
// pointer, wherever it is, is reported, and the process is not woken to ask where the pointer is.
TEST(X11Window, ThePointerWatchReportsEveryMovementFromTheServer)
{
    int moved = 0;
    std::unique_ptr<RawMotionWatcher> watcher = RawMotionWatcher::open([&moved] { ++moved; });
    ASSERT_TRUE(watcher) << "Xvfb offers XInput 2";
    for (const QPoint at : {QPoint(100, 100), QPoint(900, 700), QPoint(901, 700)}) {
        const int before = moved;
        pointTo(at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return moved > before; })) << at.x() << "," << at.y();
    }
    // A watcher made by the host program's factory is the same.
    bool heard = false;
    std::unique_ptr<PointerWatcher> made = pointerWatcherFactory()([&heard] { heard = true; });
    ASSERT_NE(dynamic_cast<RawMotionWatcher *>(made.get()), nullptr);
    pointTo(QPoint(300, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard; }));
}

} // namespace
} // namespace zq

int main(int argc, char **argv)
{
    // Our own display, whatever the caller has, with a compositor.
    zq::testing::PrivateDesktop desktop;
    if (!desktop.start(true, false, true))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
