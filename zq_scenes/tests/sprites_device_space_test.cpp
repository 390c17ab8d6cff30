// The kept pictures of the scenes (glows, vignettes) land where the scene draws them, also in a
// widget that is not at its window's top-left corner and in a redirected paint.

#include "zq_scenes/kit/scene_sprites.h"
#include "zq_testing/device_pictures.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zq;

using zq::testing::backingStoreImage;
using zq::testing::farPixels;

namespace {

const QSize kSize(180, 120);
const QColor kBackground(0x20, 0x24, 0x40);

// The widget and the reference image both paint through here, so a difference between them comes
// from where the painter points, not from what is drawn.
void paintFrame(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    p.translate(6, 4);
    // With the offset before it, this puts the glow's centre, 40, 30, at 66, 49 of the frame and
    // makes its radius of 24 one of 36.
    p.scale(1.5, 1.5);
    SceneSprites::drawGlow(p, QColor(0xFF, 0xC8, 0x70, 220), QPointF(40, 30), 24);
    SceneSprites::drawKept(p, SceneSprites::idOf({7, 1}), QRectF(60, 10, 40, 40), 0.9, [](QPainter &q) {
        q.setPen(Qt::NoPen);
        q.setBrush(QColor(0x90, 0xD0, 0xF0));
        q.drawEllipse(QRectF(62, 12, 36, 36));
    });
    p.restore();
    SceneSprites::drawVignette(p, QSizeF(kSize), QColor(0, 0, 0), 0.6, 110, 0.5);
}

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

// The frame as a plain image at the given pixel ratio: a ratio of 2 gives 360 × 240 pixels, which
// the painter still addresses as 180 × 120. The background is filled first because the glow and
// vignette blend with it.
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

TEST(SceneSprites, KeptPicturesInAWidgetAtAnOffsetAreTheImageFrame)
{
    SceneSprites::clear();
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kBackground);
    window.setPalette(palette);
    // The child fills no background of its own, so the window's colour shows under its translucent
    // drawing, as the reference's fill does.
    window.setAutoFillBackground(true);
    window.resize(400, 300);
    auto *child = new FrameWidget(&window);
    child->setGeometry(QRect(QPoint(100, 60), kSize));
    window.show();
    QApplication::processEvents();
    // Paints at once rather than on a later event, so the backing store holds the frame when it is
    // read below.
    child->repaint();
    const double ratio = child->devicePixelRatioF();
    const QImage expected = reference(ratio);
    // The child's place in device pixels: at a ratio of 1.5 its corner 100, 60 is pixel 150, 90.
    const QRect onWindow(QPoint(int(100 * ratio), int(60 * ratio)), expected.size());
    EXPECT_EQ(farPixels(backingStoreImage(window).copy(onWindow), expected, 24), 0);
    // Grabbing paints the window again into a pixmap, the redirected case, with the child still at
    // its offset.
    EXPECT_EQ(farPixels(window.grab().toImage().copy(onWindow), expected, 24), 0);

    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    target.fill(kBackground);
    // The offset is in logical units, so at ratio 2 the frame starts at pixel 74, 46. The empty
    // flags leave out the widget's background, and the target's own fill stands in for it.
    child->render(&target, QPoint(37, 23), QRegion(), QWidget::RenderFlags());
    const QImage expected2 = reference(2);
    EXPECT_EQ(farPixels(target.copy(QRect(QPoint(74, 46), expected2.size())), expected2, 24), 0);
    SceneSprites::clear();
}

// A kept picture squashed unevenly is laid in bands of device rows, which Qt blends on the drawing
// thread; the bands sample as one draw of the whole picture does.
TEST(SceneSprites, ASquashedKeptPictureLandsAsOneDraw)
{
    const struct {
        double sx, sy, opacity;
        QPointF at;
    } cases[] = {{1.3, 0.8, 0.7, {10, 5}}, {0.7, 1.6, 1.0, {3.5, 2.25}}, {2.1, 1.9, 0.45, {-20, -12}}};
    const QRectF bounds(-60, -60, 120, 120);
    const auto draw = [&](QPainter &q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(QColor(0x90, 0xD0, 0xF0, 200));
        q.drawEllipse(QRectF(-56, -56, 112, 112));
        q.setBrush(QColor(0xFF, 0xF0, 0xC0));
        q.drawEllipse(QRectF(-30, -40, 24, 18));
    };
    for (const auto &c : cases) {
        // Both draws below ask for the same id, bounds and drawing; clearing first keeps a case
        // from being laid with a picture made for another case's scale.
        SceneSprites::clear();
        QImage kept(400, 360, QImage::Format_ARGB32_Premultiplied), whole(400, 360, QImage::Format_ARGB32_Premultiplied);
        kept.fill(kBackground);
        whole.fill(kBackground);
        auto place = [&](QPainter &p) {
            p.translate(200 + c.at.x(), 180 + c.at.y());
            p.scale(c.sx, c.sy);
        };
        {
            QPainter p(&kept);
            place(p);
            SceneSprites::drawKept(p, SceneSprites::idOf({8, 1}), bounds, c.opacity, draw);
        }
        {
            QPainter p(&whole);
            place(p);
            double made = 0;
            // One scale has to serve both axes, so it is the root of the area's growth: 1.3 by 0.8
            // gives the root of 1.04, about 1.02. The scale the picture really has comes back in
            // made.
            const QImage &picture = SceneSprites::keptOnLadder(SceneSprites::idOf({8, 1}), bounds,
                                                               std::sqrt(std::abs(p.deviceTransform().determinant())), draw, made);
            p.setOpacity(c.opacity);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.translate(bounds.topLeft());
            // Takes the picture's pixels back to the units of the bounds; the painter's uneven
            // scale then squashes them on the way to the device.
            p.scale(1 / made, 1 / made);
            p.drawImage(QPointF(0, 0), picture);
        }
        EXPECT_EQ(kept, whole) << c.sx << "x" << c.sy;
        EXPECT_NE(kept, QImage(kept.size(), kept.format())) << c.sx << "x" << c.sy;
    }
    SceneSprites::clear();
}
