// The Couch's decorations, rendered offscreen: what a narrow strip still shows, how the curtains
// move, and that nothing of them stands in the way of a click.
#include "app/watch/views/curtains.h"
#include "app/watch/views/fairy_lights.h"
#include "app/watch/views/mini_curtain.h"
#include "app/watch/views/popcorn.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/screen_harness.h"
#include "zq_testing/test_paths.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace zq;
using zq::testing::ScreenHarness;

namespace {

// The widget alone on a transparent picture.
QImage picture(QWidget &widget, QSize size, qreal ratio = 1)
{
    widget.resize(size);
    widget.setAttribute(Qt::WA_NoSystemBackground);
    widget.setAttribute(Qt::WA_TranslucentBackground);
    ScreenHarness::settle(&widget);
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// How many separate runs along row `y` pass `inside`.
int runs(const QImage &image, int y, const std::function<bool(QRgb)> &inside)
{
    int count = 0;
    bool in = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool now = inside(image.pixel(x, y));
        count += now && !in;
        in = now;
    }
    return count;
}

// How many lit middles a row of pleats has between x0 and x1. The pleats' colours pale towards
// their middles, so the share of green tells them apart even under the inner edge's shadow.
int folds(const QImage &image, int y, int x0, int x1)
{
    int count = 0;
    auto light = [&](int x) { return double(qGreen(image.pixel(x, y))) / std::max(1, qRed(image.pixel(x, y))); };
    for (int x = x0 + 1; x < x1 - 1; ++x) {
        if (light(x) > light(x - 1) && light(x) >= light(x + 1))
            ++count;
    }
    return count;
}

} // namespace

TEST(CouchDecorations, StripsCountTheirBulbsPleatsAndScallops)
{
    const struct {
        double width;
        int bulbs;
        int pleats; // per panel of that width
        int scallops;
    } cases[] = {
        {0, 6, 3, 6},       {30, 6, 3, 6},      {100, 6, 4, 6},     {321, 6, 12, 8},
        {322, 7, 12, 8},    {460, 10, 18, 12},  {1000, 21, 38, 25}, {-5, 6, 3, 6},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FairyLights::bulbCount(c.width), c.bulbs) << c.width;
        EXPECT_EQ(Curtains::pleatCount(c.width), c.pleats) << c.width;
        EXPECT_EQ(Curtains::scallopCount(c.width), c.scallops) << c.width;
    }
}

// A very narrow stage still shows its six bulbs, three pleats a panel and six scallops.
TEST(CouchDecorations, ANarrowStripStillShowsEverything)
{
    VirtualTime time;
    constexpr int width = 60;
    FairyLights lights(time, true);
    const QImage strip = picture(lights, {width, FairyLights::stripHeight});
    EXPECT_EQ(runs(strip, 11, [](QRgb p) { return qAlpha(p) > 0.45 * 255; }), 6);

    Curtains closed(time, true);
    const QImage stage = picture(closed, {width, 200});
    EXPECT_EQ(folds(stage, 80, 0, width / 2), 3);
    EXPECT_EQ(folds(stage, 80, width / 2, width), 3);

    // Open, the scallops hang apart over the empty stage.
    Curtains open(time, true);
    open.setOpen(true);
    const QImage valance = picture(open, {width, 200});
    EXPECT_EQ(runs(valance, 22, [](QRgb p) { return qAlpha(p) > 128; }), 6);
    valance.save(zq::testing::outputDir(QStringLiteral("couch")) + QStringLiteral("/narrow_open_curtains.png"));
}

TEST(CouchDecorations, CurtainsMoveFromWhereTheyStandAndAtOnceUnderReducedMotion)
{
    VirtualTime time;
    Curtains curtains(time, false);
    curtains.resize(400, 225);
    EXPECT_DOUBLE_EQ(curtains.panelShare(), 0.5);
    curtains.setOpen(true);
    time.advance(0.7);
    const double halfway = curtains.panelShare();
    EXPECT_GT(halfway, 0.07);
    EXPECT_LT(halfway, 0.5);
    // Closed again in mid-move: no jump back to either end.
    curtains.setOpen(false);
    time.advance(1.0 / 30);
    EXPECT_NEAR(curtains.panelShare(), halfway, 0.02);
    time.advance(1.5);
    EXPECT_DOUBLE_EQ(curtains.panelShare(), 0.5);
    EXPECT_EQ(time.pending(), 0);
    curtains.setOpen(true);
    time.advance(1.5);
    EXPECT_DOUBLE_EQ(curtains.panelShare(), 0.07);

    Curtains still(time, true);
    still.resize(400, 225);
    still.setOpen(true);
    EXPECT_DOUBLE_EQ(still.panelShare(), 0.07);
    EXPECT_EQ(time.pending(), 0);
}

TEST(CouchDecorations, ClicksPassThroughTheCurtainsToTheStage)
{
    VirtualTime time;
    QWidget stage;
    stage.resize(400, 225);
    auto *under = new QPushButton(QStringLiteral("Pick"), &stage);
    under->setGeometry(0, 0, 400, 225);
    auto *curtains = new Curtains(time, true, &stage);
    curtains->setGeometry(0, 0, 400, 225);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    QSignalSpy clicked(under, &QPushButton::clicked);
    // Through the window, as a person clicks: over the closed left panel, then the open middle.
    QTest::mouseClick(stage.windowHandle(), Qt::LeftButton, {}, QPoint(100, 120));
    curtains->setOpen(true);
    QTest::mouseClick(stage.windowHandle(), Qt::LeftButton, {}, QPoint(200, 120));
    EXPECT_EQ(clicked.count(), 2);
}

TEST(CouchDecorations, LightsRunAWaveUnlessReduced)
{
    VirtualTime time;
    FairyLights moving(time, false);
    const QImage before = picture(moving, {300, FairyLights::stripHeight});
    time.advance(1.0);
    EXPECT_NEAR(moving.phase(), 0.25, 1e-6);
    EXPECT_NE(picture(moving, {300, FairyLights::stripHeight}), before);
    time.advance(3.0);
    // Round once: back where it started.
    EXPECT_NEAR(std::min(moving.phase(), 1 - moving.phase()), 0.0, 1e-6);

    VirtualTime quiet;
    FairyLights still(quiet, true);
    const QImage resting = picture(still, {300, FairyLights::stripHeight});
    quiet.advance(2.0);
    EXPECT_EQ(quiet.pending(), 0);
    EXPECT_EQ(picture(still, {300, FairyLights::stripHeight}), resting);
}

// A hidden strip keeps no timer (a Couch screen waiting out of sight costs nothing) and its wave
// goes on from where it stood once shown again.
TEST(CouchDecorations, HiddenLightsStandStillAndRunAgainWhenShown)
{
    VirtualTime time;
    FairyLights lights(time, false);
    EXPECT_EQ(time.pending(), 0);
    picture(lights, {300, FairyLights::stripHeight});
    time.advance(1.0);
    EXPECT_NEAR(lights.phase(), 0.25, 1e-6);
    lights.hide();
    EXPECT_EQ(time.pending(), 0);
    time.advance(1.0);
    EXPECT_NEAR(lights.phase(), 0.25, 1e-6);
    lights.show();
    time.advance(1.0);
    EXPECT_NEAR(lights.phase(), 0.5, 1e-6);
}

TEST(CouchDecorations, PopcornJumpsSquashedOnTheGroundAndStretchedInTheAir)
{
    const struct {
        double phase;
        double lift;
        double across;
        double up;
    } cases[] = {
        {0.0, 0, 1.12, 0.88},
        {0.1, 22 * std::sin(0.1 * std::numbers::pi), 1.12, 0.88},
        {0.5, 22, 0.96, 1.04},
        {0.88, 22 * std::sin(0.88 * std::numbers::pi), 0.96, 1.04},
        {0.95, 22 * std::sin(0.95 * std::numbers::pi), 1.12, 0.88},
    };
    for (const auto &c : cases) {
        const Popcorn::Pose pose = Popcorn::poseAt(c.phase);
        EXPECT_NEAR(pose.lift, c.lift, 1e-9) << c.phase;
        EXPECT_DOUBLE_EQ(pose.across, c.across) << c.phase;
        EXPECT_DOUBLE_EQ(pose.up, c.up) << c.phase;
    }

    VirtualTime time;
    Popcorn resting(QStringLiteral("Getting the film ready…"), time, true);
    EXPECT_EQ(time.pending(), 0);
    EXPECT_EQ(resting.phase(), 0);
    Popcorn bouncing(QStringLiteral("Finding your seats…"), time, false);
    time.advance(0.45);
    EXPECT_NEAR(bouncing.phase(), 0.5, 0.02);
}

// The decorations as they stand together on the Couch's dark backdrop, at an offset inside a
// window, for a person to look at.
TEST(CouchDecorations, Pictures)
{
    ScreenHarness::useFixedFonts();
    VirtualTime time;
    const QString folder = zq::testing::outputDir(QStringLiteral("couch"));
    for (const bool open : {false, true}) {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, QColor(0x2A, 0x14, 0x2C));
        window.setPalette(colours);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(24, 16, 24, 16);
        column->addWidget(new FairyLights(time, false, &window));
        auto *marquee = new QHBoxLayout;
        marquee->addWidget(new MiniCurtain(&window));
        marquee->addStretch();
        auto *popcorn = new Popcorn(QStringLiteral("Getting the film ready…"), time, false, &window);
        popcorn->setMinimumWidth(260);
        marquee->addWidget(popcorn);
        marquee->addStretch();
        marquee->addWidget(new MiniCurtain(&window));
        column->addLayout(marquee, 1);
        auto *stage = new QWidget(&window);
        stage->setFixedHeight(270);
        stage->setAutoFillBackground(true);
        QPalette black = stage->palette();
        black.setColor(QPalette::Window, Qt::black);
        stage->setPalette(black);
        auto *curtains = new Curtains(time, true, stage);
        curtains->setGeometry(0, 0, 480, 270);
        curtains->setOpen(open);
        stage->setFixedWidth(480);
        column->addWidget(stage, 0, Qt::AlignHCenter);
        window.resize(560, 520);
        time.advance(0.4);
        ScreenHarness::settle(&window);
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage shot = ScreenHarness::render(&window, ratio);
            const QString name = QStringLiteral("%1/decorations_%2%3.png")
                                     .arg(folder, open ? QStringLiteral("open") : QStringLiteral("closed"),
                                          ratio > 1 ? QStringLiteral("@2x") : QString());
            ASSERT_TRUE(shot.save(name));
            // The stage's middle is curtain while closed and the black stage once open.
            const QPoint middle = stage->mapTo(&window, QPoint(240, 100)) * ratio;
            const QRgb pixel = shot.pixel(middle);
            if (open) {
                EXPECT_LT(qRed(pixel) + qGreen(pixel) + qBlue(pixel), 30);
            } else {
                EXPECT_GT(qRed(pixel), 0x60);
                EXPECT_GT(qRed(pixel), 2 * qGreen(pixel));
            }
        }
    }
}
