// The picture behind a painter, for the helpers that write its pixels themselves: also behind a
// widget's paint, where it is the window's picture at the widget's offset.

#include "zq_raster/raster.h"
#include "zq_testing/device_pictures.h"

#include <QApplication>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

using namespace zq;

namespace {

// Paints with `paint` in its paint event and notes what deviceTarget said, with the painter's
// device transform.
class Probe : public QWidget {
public:
    std::function<void(QPainter &)> prepare;
    DeviceTarget seen;
    QTransform device;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (prepare)
            prepare(p);
        seen = deviceTarget(p);
        device = p.deviceTransform();
        painted = true;
        // A mark written straight at the clip's corner must show where Qt would draw it.
        if (seen.image)
            reinterpret_cast<QRgb *>(seen.image->scanLine(seen.clip.top()))[seen.clip.left()] = 0xFF00FF00;
    }
};

} // namespace

TEST(DeviceTarget, IsThePictureItselfOrNothingKnown)
{
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        const DeviceTarget whole = deviceTarget(p);
        EXPECT_EQ(whole.image, &image);
        EXPECT_EQ(whole.clip, image.rect());
        p.scale(2, 2);
        p.setClipRect(QRect(3, 4, 10, 5));
        EXPECT_EQ(deviceTarget(p).clip, QRect(6, 8, 20, 10));
        QPainterPath round;
        round.addEllipse(QRectF(0, 0, 20, 20));
        p.setClipPath(round);
        EXPECT_EQ(deviceTarget(p).image, nullptr) << "a clip that is not a rectangle";
    }
    QImage eight(16, 16, QImage::Format_Grayscale8);
    QPainter p(&eight);
    EXPECT_EQ(deviceTarget(p).image, nullptr) << "a format the helpers do not write";
}

TEST(DeviceTarget, BehindAWidgetIsTheWindowPictureAtTheWidgetsPlace)
{
    QWidget window;
    window.resize(300, 200);
    auto *probe = new Probe;
    probe->setParent(&window);
    probe->setGeometry(40, 30, 100, 80);
    window.show();
    QApplication::processEvents();
    const double ratio = probe->devicePixelRatioF();
    const auto onDevice = [&](const QRect &r) {
        return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)), QSize(int(r.width() * ratio), int(r.height() * ratio)));
    };
    struct Case {
        const char *name;
        std::function<void(QPainter &)> prepare;
        QRect clip; // in the window's logical pixels; empty: nothing known
    };
    const Case cases[] = {
        {"whole widget", {}, QRect(40, 30, 100, 80)},
        {"clipped", [](QPainter &p) { p.setClipRect(QRect(10, 5, 30, 20)); }, QRect(50, 35, 30, 20)},
        {"clipped past its edge", [](QPainter &p) { p.setClipRect(QRect(-20, 60, 200, 50)); }, QRect(40, 90, 100, 20)},
        {"round clip", [](QPainter &p) { QPainterPath r; r.addEllipse(QRectF(0, 0, 50, 50)); p.setClipPath(r); }, QRect()},
    };
    for (const Case &c : cases) {
        probe->prepare = c.prepare;
        probe->painted = false;
        probe->repaint();
        ASSERT_TRUE(probe->painted) << c.name;
        if (c.clip.isEmpty()) {
            EXPECT_EQ(probe->seen.image, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(probe->seen.image, nullptr) << c.name;
        EXPECT_EQ(probe->seen.clip, onDevice(c.clip)) << c.name;
        EXPECT_EQ(probe->device.map(QPointF(0, 0)), QPointF(40 * ratio, 30 * ratio)) << c.name;
        const QImage shown = zq::testing::backingStoreImage(window);
        EXPECT_EQ(shown.pixel(onDevice(c.clip).topLeft()), 0xFF00FF00u) << c.name;
    }
    // A paint of part of the widget may write only there.
    probe->prepare = {};
    probe->update(QRect(10, 10, 20, 20));
    QApplication::processEvents();
    ASSERT_NE(probe->seen.image, nullptr);
    EXPECT_EQ(probe->seen.clip, onDevice(QRect(50, 40, 20, 20)));
}

namespace {

const QColor kBackground(0x18, 0x20, 0x38);

// A glow that reaches past the widget's right edge and a figure's picture, both written straight
// into the picture; `laid` tells whether they were.
void paintWritten(QPainter &p, bool &laid)
{
    QImage figure(40, 40, QImage::Format_ARGB32_Premultiplied);
    figure.fill(Qt::transparent);
    {
        QPainter f(&figure);
        f.setRenderHint(QPainter::Antialiasing);
        f.setPen(Qt::NoPen);
        f.setBrush(QColor(0xF0, 0x90, 0x60));
        f.drawEllipse(QRectF(4, 4, 32, 32));
    }
    const auto reach = wholePixelReach(p);
    p.translate(3.5, 2.25);
    laid = addGlow(p, QColor(0xFF, 0xC0, 0x70, 40), 90, 40, 80);
    laid = laid && reach && drawTurnedPicture(p, QRectF(10.5, 20.25, 50, 50), figure, *reach);
}

class Written : public QWidget {
public:
    bool laid = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintWritten(p, laid);
    }
};

} // namespace

// What writes pixels itself does so in a widget too, where the painter's device is the widget: at
// the widget's place in its window, and nowhere outside the widget.
TEST(DeviceTarget, PixelsWrittenInAWidgetLandAsInAPicture)
{
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kBackground);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(300, 200);
    auto *widget = new Written;
    widget->setParent(&window);
    widget->setGeometry(60, 50, 100, 90);
    window.show();
    QApplication::processEvents();
    widget->repaint();
    ASSERT_TRUE(widget->laid) << "the widget's paint fell back to Qt";

    const double ratio = widget->devicePixelRatioF();
    QImage expected(int(100 * ratio), int(90 * ratio), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(ratio);
    expected.fill(kBackground);
    bool laid = false;
    {
        QPainter p(&expected);
        paintWritten(p, laid);
    }
    ASSERT_TRUE(laid);
    const QImage shown = zq::testing::backingStoreImage(window);
    const QRect onWindow(QPoint(int(60 * ratio), int(50 * ratio)), expected.size());
    EXPECT_EQ(zq::testing::farPixels(shown.copy(onWindow), expected, 2), 0);
    // The glow's light reaches past the widget's right edge: the window beside it stays as it was.
    const QImage beside = shown.copy(QRect(QPoint(int(160 * ratio), int(50 * ratio)), QSize(int(40 * ratio), int(90 * ratio))));
    QImage plain(beside.size(), beside.format());
    plain.fill(kBackground);
    EXPECT_EQ(zq::testing::farPixels(beside, plain, 0), 0);
}
