// The canvas calls that work in device pixels (layers, soft fills, device images) draw the same
// picture into a widget at an offset in its window, through a redirected paint and into an image
// at the origin.

#include "zq_paint/blur.h"
#include "zq_paint/canvas.h"

#include "zq_testing/test_paths.h"
#include "zq_testing/device_pictures.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zq;

using zq::testing::backingStoreImage;
using zq::testing::farPixels;

namespace {

const QSize kSize(160, 120);
const QColor kBackground(0xF4, 0xEE, 0xE6);

// A frame that uses every device-space path: a translucent layer with a clip, a soft fill, a
// device image and a layer inside a layer.
void paintFrame(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    Canvas canvas(p);
    canvas.save();
    canvas.translate(10, 8);
    canvas.scale(1.25, 1.25);
    {
        LayerScope layer(canvas, 0.7);
        canvas->fillRect(QRectF(0, 0, 60, 40), QColor(0x30, 0x60, 0xC0));
        canvas.clip(QRectF(20, 10, 70, 60));
        canvas->setBrush(QColor(0xE0, 0x50, 0x40));
        canvas->setPen(Qt::NoPen);
        canvas->drawEllipse(QRectF(30, 20, 50, 50));
        // Declared after the outer layer, so destroyed before it: the green is multiplied onto the
        // outer layer's content, and only then is the whole laid down at 0.7.
        LayerScope inner(canvas, 0.5, QPainter::CompositionMode_Multiply);
        canvas->fillRect(QRectF(40, 0, 30, 80), QColor(0x40, 0xA0, 0x50));
    }
    QPainterPath blob;
    blob.addEllipse(QRectF(70, 40, 40, 30));
    softFill(canvas.painter(), blob, QColor(0x70, 0x30, 0x90, 200), 4);
    canvas.restore();
    QImage dot(12, 12, QImage::Format_ARGB32_Premultiplied);
    dot.fill(QColor(0x20, 0x20, 0x20));
    // Maps to device pixels, then rounds so the dot lands on whole ones. In an image at the origin
    // the corner is (130, 90) at ratio 1 and (260, 180) at ratio 2.
    const QPointF corner = canvas->deviceTransform().map(QPointF(130, 90));
    Canvas::drawDeviceImage(canvas.painter(), QPointF(std::round(corner.x()), std::round(corner.y())), dot);
}

// Runs the same paintFrame() as reference(), but fills no background of its own; what shows around
// the shapes is the window's.
class FrameWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintFrame(p);
    }
};

// The expected picture, painted at the origin of a plain image. Ratio 2 gives 320 by 240 pixels
// that still measure 160 by 120 in painter units.
QImage reference(double ratio)
{
    QImage image(int(kSize.width() * ratio), int(kSize.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(kBackground);
    QPainter p(&image);
    paintFrame(p);
    return image;
}

} // namespace

TEST(DeviceSpace, CanvasCallsInAWidgetAtAnOffsetDrawTheImageFrame)
{
    QWidget window;
    QPalette palette = window.palette();
    // Must equal the fill in reference(), or the pixels the frame leaves bare would differ.
    palette.setColor(QPalette::Window, kBackground);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(400, 300);
    auto *child = new FrameWidget(&window);
    child->setGeometry(QRect(QPoint(100, 60), kSize));
    window.show();
    // Lets the window be exposed and painted once before its pixels are read.
    QApplication::processEvents();
    child->repaint();
    const double ratio = child->devicePixelRatioF();
    const QImage expected = reference(ratio);
    // The child's place in device pixels: at ratio 2 it starts at (200, 120) and covers 320 by
    // 240.
    const QRect onWindow(QPoint(int(100 * ratio), int(60 * ratio)), expected.size());

    const QImage stored = backingStoreImage(window).copy(onWindow);
    EXPECT_EQ(farPixels(stored, expected, 24), 0);
    // grab() paints the window afresh into a pixmap, a second route besides the backing store.
    const QImage grabbed = window.grab().toImage().copy(onWindow);
    EXPECT_EQ(farPixels(grabbed, expected, 24), 0);

    // Redirected into an image of twice the pixels, at an offset.
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(kBackground);
    // Empty flags leave out the window background, so the fill above supplies it.
    child->render(&target, QPoint(37, 23), QRegion(), QWidget::RenderFlags());
    const QImage expected2 = reference(2);
    // The offset (37, 23) is in painter units, hence (74, 46) in pixels at ratio 2.
    const QImage rendered = target.copy(QRect(QPoint(74, 46), expected2.size()));
    EXPECT_EQ(farPixels(rendered, expected2, 24), 0);

    QImage pair(stored.width() * 2 + 8, stored.height(), QImage::Format_ARGB32_Premultiplied);
    pair.fill(Qt::white);
    QPainter p(&pair);
    QImage left = stored, right = expected;
    // At ratio 1 both pictures are placed pixel for pixel, 8 pixels apart; a higher ratio would
    // shrink them.
    left.setDevicePixelRatio(1);
    right.setDevicePixelRatio(1);
    p.drawImage(0, 0, left);
    p.drawImage(stored.width() + 8, 0, right);
    p.end();
    pair.save(zq::testing::outputDir(QStringLiteral("paint")) + QStringLiteral("/device_space_canvas.png"));
}
