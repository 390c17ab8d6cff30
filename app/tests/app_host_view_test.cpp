/*
 * Checks the geometry of the app's panel and the view that shows the same pages either in an
 * ordinary window or as a floating panel. The geometry table comes first as plain arithmetic, with
 * no widgets. The view tests then drive a controller through one sequence: tray up, openApp, apply
 * an overlay, settle. That is what gives the controller a panel rectangle, which the view follows,
 * and the view's moves and button clicks change that rectangle in turn. Results are read from the
 * controller, the child widget's geometry and visibility, and finally from rendered pixels.
 */
#include "app/companion/companion_controller.h"
#include "app/companion/panel_geometry.h"
#include "app/companion/views/app_host_view.h"
#include "app/shell/window_host.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

TEST(PanelGeometry, PlaceMoveAndResize)
{
    struct Place {
        QRectF area;
        QRectF panel;
    };
    // The panel is 1100 by 780, centred in the area: (1440 - 1100) / 2 = 170 and (875 - 780) / 2 =
    // 47.5. A smaller area leaves 30 at each side and 20 above and below, so 1000 by 600 gives 940
    // by 560. The last row shows that the area's own origin is added: 80 + 130 = 210.
    const Place places[] = {
        {{0, 0, 1440, 875}, {170, 47.5, 1100, 780}},
        {{0, 0, 1000, 600}, {30, 20, 940, 560}},
        {{0, 0, 700, 500}, {0, 0, 700, 500}},
        {{80, 25, 1360, 875}, {210, 72.5, 1100, 780}},
    };
    for (const Place &p : places)
        EXPECT_EQ(PanelGeometry::place(p.area), p.panel) << p.area.width();

    // On the desktop the first panel leaves the companions' band along the dock edge clear, unless
    // that would make it smaller than its minimum: then it keeps to the far side at that minimum.
    struct Clear {
        QRectF area;
        DockEdge edge;
        QRectF panel;
        bool clear;
    };
    const double band = 280;
    // With the band at the bottom, 875 - 280 leaves 595, and margins of 20 make the height 555. At
    // 688 high only 408 is left, less than the minimum of 520, so the panel takes 520 from the top
    // and overlaps the band. The 1000-wide row just fits: 1000 - 280 = 720 is the minimum width,
    // so the side margins go but the band stays clear.
    const Clear clear[] = {
        {{0, 0, 1440, 875}, DockEdge::bottom, {170, 20, 1100, 555}, true},
        {{0, 0, 1440, 875}, DockEdge::left, {310, 47.5, 1100, 780}, true},
        {{0, 0, 1440, 875}, DockEdge::top, {170, 300, 1100, 555}, true},
        {{0, 0, 1440, 875}, DockEdge::right, {30, 47.5, 1100, 780}, true},
        // 1280 by 720 with a taskbar of 32 below, and without one: the band gives way.
        {{0, 0, 1280, 688}, DockEdge::bottom, {90, 0, 1100, 520}, false},
        {{0, 0, 1280, 720}, DockEdge::bottom, {90, 0, 1100, 520}, false},
        {{0, 0, 1280, 720}, DockEdge::top, {90, 200, 1100, 520}, false},
        {{0, 0, 1000, 600}, DockEdge::left, {280, 20, 720, 560}, true},
        {{0, 0, 900, 600}, DockEdge::right, {0, 20, 720, 560}, false},
        // Too small to leave anything clear: the whole area, as before.
        {{0, 0, 700, 500}, DockEdge::bottom, {0, 0, 700, 500}, false},
    };
    for (const Clear &c : clear) {
        const QRectF panel = PanelGeometry::placeClear(c.area, c.edge, band);
        EXPECT_EQ(panel, c.panel) << c.area.width() << "x" << c.area.height() << " " << int(c.edge);
        EXPECT_TRUE(c.area.contains(panel));
        EXPECT_GE(panel.width(), std::min(PanelGeometry::kMinimumWidth, c.area.width()));
        EXPECT_GE(panel.height(), std::min(PanelGeometry::kMinimumHeight, c.area.height()));
        // The band is measured from 0 on its free axis, which holds because each area in the table
        // starts at the origin. QRectF counts rectangles that merely share an edge as not
        // intersecting, so a panel starting at exactly 280 is still clear.
        const QRectF dockBand = c.edge == DockEdge::bottom ? QRectF(0, c.area.bottom() - band, c.area.width(), band)
                                : c.edge == DockEdge::top  ? QRectF(0, 0, c.area.width(), band)
                                : c.edge == DockEdge::left ? QRectF(0, 0, band, c.area.height())
                                                           : QRectF(c.area.right() - band, 0, band, c.area.height());
        EXPECT_EQ(!panel.intersects(dockBand), c.clear) << c.area.width() << "x" << c.area.height();
    }

    const QSizeF overlay(1440, 875);
    const QRectF panel(170, 47, 1100, 780);
    struct Move {
        const char *what;
        QPointF delta;
        QPointF topLeft;
    };
    // The clamps follow from the panel's 1100 width and the 1440 by 875 overlay: 120 - 1100 = -980
    // on the left, 1440 - 120 = 1320 on the right, and 875 - 34 = 841 downwards, where 34 is the
    // height of the title bar.
    const Move moves[] = {
        {"plain", {10, -7}, {180, 40}},
        {"far left keeps 120 visible", {-5000, 0}, {-980, 47}},
        {"far right keeps 120 visible", {5000, 0}, {1320, 47}},
        {"up stops at the top", {0, -500}, {170, 0}},
        {"down keeps the title bar", {0, 5000}, {170, 841}},
    };
    for (const Move &m : moves)
        EXPECT_EQ(PanelGeometry::moved(panel, m.delta, overlay), QRectF(m.topLeft, panel.size())) << m.what;

    struct Resize {
        const char *what;
        QRectF panel;
        QPointF delta;
        QSizeF size;
    };
    // The top left corner stays put, so the largest size is what lies right of and below it: 1440
    // - 170 = 1270 and 875 - 47 = 828. When the two limits conflict, the minimum wins: from x =
    // 1000 only 440 is left, yet the width stays 720.
    const Resize resizes[] = {
        {"smaller stops at the minimum", panel, {-2000, -2000}, {720, 520}},
        {"larger stops at the overlay", panel, {2000, 2000}, {1270, 828}},
        {"little room left may still be 720 wide", {1000, 47, 720, 600}, {50, 0}, {720, 600}},
    };
    for (const Resize &r : resizes)
        EXPECT_EQ(PanelGeometry::resized(r.panel, r.delta, overlay), QRectF(r.panel.topLeft(), r.size)) << r.what;
}

// The pages: a long scrolled column, so keeping the object shows in its scroll position.
QScrollArea *pages()
{
    auto *scroll = new QScrollArea;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    for (int i = 0; i < 60; ++i)
        layout->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    return scroll;
}

// The order of the members matters. The controller needs the host and time, and the view needs the
// controller, the pages and the window. On the way out the window goes before the controller and
// takes its child view with it, so the view never outlives the controller here.
struct Panel {
    VirtualTime time;
    WindowHost *host = nullptr;
    CompanionController controller{host, time};
    QWidget window;
    QScrollArea *scroll = pages();
    AppHostView *view = new AppHostView(&controller, scroll, &window);

    Panel()
    {
        window.resize(1440, 875);
        view->setGeometry(window.rect());
        ScreenHarness::settle(&window);
    }
    void floatWithPanel()
    {
        controller.setTrayUp(true);
        runTask(controller.openApp(), &time);
        controller.apply(DesiredWindow::overlay(false));
        ScreenHarness::settle(&window);
    }
};

// A host whose overlay is the screen below a 25-pixel top bar.
class PlainHost final : public WindowHost {
public:
    void bringToFront() override {}
    void setWindowHooks(std::function<void()>, std::function<void()>) override {}
    void destroy() override {}
    Box screenArea() const override { return {0, 25, 1440, 875}; }
};

TEST(AppHostView, ThePanelIsPlacedOnceThenMovesResizesAndFillsTheWorkArea)
{
    PlainHost plain;
    Panel p;
    // The fixture's controller has no host, so this test builds a second controller on one that
    // reports a screen area, and a second view in the same window.
    CompanionController controller(&plain, p.time);
    AppHostView *view = new AppHostView(&controller, pages(), &p.window);
    view->setGeometry(p.window.rect());
    controller.setTrayUp(true);
    runTask(controller.openApp(), &p.time);
    controller.apply(DesiredWindow::overlay(false));
    ScreenHarness::settle(&p.window);
    // Clear of the companions' band along the bottom edge.
    ASSERT_EQ(controller.panelRect(), QRectF(170, 20, 1100, 555));
    // The pages start below the 34-pixel title bar: 20 + 34 = 54, and 555 - 34 = 521 remains for
    // them.
    EXPECT_EQ(view->child()->geometry(), QRect(170, 54, 1100, 521));

    view->movePanel({-10000, 0});
    EXPECT_EQ(controller.panelRect()->left(), -980);
    view->resizePanel({-5000, -5000});
    EXPECT_EQ(controller.panelRect()->size(), QSizeF(720, 520));

    // The green light fills the work area and remembers; again it restores.
    const QRectF before = *controller.panelRect();
    view->findChild<QAbstractButton *>(QStringLiteral("panel-maximise"))->click();
    // The rectangle is relative to the overlay, so it starts at 0 although the host's screen area
    // starts at y = 25.
    EXPECT_EQ(controller.panelRect(), QRectF(0, 0, 1440, 875));
    view->toggleMaximise();
    EXPECT_EQ(controller.panelRect(), before);

    // Put away and opened again, it comes back where it was.
    view->findChild<QAbstractButton *>(QStringLiteral("panel-close"))->click();
    EXPECT_FALSE(controller.panelOpen());
    EXPECT_FALSE(view->child()->isVisible());
    runTask(controller.openApp(), &p.time);
    ScreenHarness::settle(&p.window);
    EXPECT_EQ(controller.panelRect(), before);
}

TEST(AppHostView, CtrlWPutsThePanelAwayAndTheAppKeepsRunning)
{
    PlainHost plain;
    VirtualTime time;
    CompanionController controller(&plain, time);
    QWidget window;
    window.resize(1440, 875);
    auto *view = new AppHostView(&controller, pages(), &window);
    view->setGeometry(window.rect());
    controller.setTrayUp(true);
    runTask(controller.openApp(), &time);
    controller.apply(DesiredWindow::overlay(false));
    window.show();
    window.activateWindow();
    ScreenHarness::settle(&window);
    view->child()->setFocus();
    // Each key puts the panel away, so it has to be opened and focused again before the next one.
    // The mode must stay floating: the shortcut closes the panel without leaving the desktop form.
    for (const QKeyCombination keys : {QKeyCombination(Qt::CTRL, Qt::Key_W), QKeyCombination(Qt::CTRL, Qt::Key_M)}) {
        runTask(controller.openApp(), &time);
        ScreenHarness::settle(&window);
        view->child()->setFocus();
        QTest::keyClick(view->child(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(controller.panelOpen());
        EXPECT_EQ(controller.mode(), CompanionMode::floating);
    }
    // In the ordinary window the keys do nothing.
    controller.toWindow();
    ScreenHarness::settle(&window);
    QTest::keyClick(view->child(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(controller.mode(), CompanionMode::normal);
}

TEST(AppHostView, ThePagesStayTheSameObjectWithTheirScrollBetweenForms)
{
    Panel p;
    QPointer<QScrollArea> scroll = p.scroll;
    scroll->verticalScrollBar()->setValue(400);
    // The scroll bar clamps what it is given to its range, so the value is read back and not
    // assumed to be 400. Zero would mean the column does not scroll and the later comparison would
    // prove nothing.
    const int at = scroll->verticalScrollBar()->value();
    ASSERT_GT(at, 0);
    p.floatWithPanel();
    EXPECT_EQ(p.view->child(), scroll.data());
    EXPECT_TRUE(scroll->isVisible());
    p.controller.closePanel();
    ScreenHarness::settle(&p.window);
    EXPECT_FALSE(scroll->isVisible());
    p.controller.toWindow();
    ScreenHarness::settle(&p.window);
    // The QPointer turns null if the pages are deleted, so this catches a view that rebuilds them
    // when the form changes.
    ASSERT_TRUE(scroll);
    EXPECT_EQ(p.view->child(), scroll.data());
    EXPECT_EQ(scroll->geometry(), p.window.rect());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), at);
}

TEST(AppHostView, PicturesOfTheOrdinaryWindowAndThePanel)
{
    PlainHost plain;
    VirtualTime time;
    CompanionController controller(&plain, time);
    QWidget window;
    // Like the host's window: what the view leaves unpainted is see-through.
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_NoSystemBackground);
    window.resize(1440, 875);
    auto *view = new AppHostView(&controller, pages(), &window);
    view->setGeometry(window.rect());
    ScreenHarness shots(QStringLiteral("companion"), QStringLiteral("app_host"));
    shots.shoot(&window, QStringLiteral("ordinary"));
    controller.setTrayUp(true);
    runTask(controller.openApp(), &time);
    controller.apply(DesiredWindow::overlay(false));
    ScreenHarness::settle(&window);
    const QImage panel = shots.shoot(&window, QStringLiteral("panel"));
    // Clear around the card, paper inside it, and the red light at the top left of the bar.
    EXPECT_EQ(panel.pixelColor(40, 400).alpha(), 0);
    EXPECT_EQ(panel.pixelColor(700, 20 + 17).rgb(), QColor(0xFA, 0xF7, 0xF1).rgb());
    const QColor red = panel.pixelColor(170 + 12 + 6, 20 + 17);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 120);
}

} // namespace
