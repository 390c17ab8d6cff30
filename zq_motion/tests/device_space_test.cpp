// A character painted into a widget that is not at its window's top-left corner, or through a
// redirected paint, is the same picture as the one painted into an image at the origin: the fills
// and layers that work in device pixels must take the widget's offset only once.

#include "zq_motion/character/drawn_character.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"

#include "zq_core/virtual_time.h"
#include "zq_testing/test_paths.h"
#include "zq_testing/device_pictures.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace zq;

using zq::testing::backingStoreImage;
using zq::testing::farPixels;

namespace {

const QColor kBackground(0xFB, 0xF7, 0xF2);

struct World {
    VirtualTime time;
    TimerFrameSource frames{time, 60};
    MotionBudget budget{time};
    MotionServices services() { return {time, time, frames, budget}; }
};

class CharacterWidget : public QWidget {
public:
    CharacterWidget(const DrawnCharacter &view, QWidget *parent)
        : QWidget(parent)
        , _view(view)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _view.paint(p, devicePixelRatioF());
    }

private:
    const DrawnCharacter &_view;
};

// The frame as the view paints it into an image at the origin, over the window's background.
QImage reference(const DrawnCharacter &view, double ratio)
{
    const QSizeF s = view.size();
    QImage image(int(std::ceil(s.width() * ratio)), int(std::ceil(s.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    view.paint(p, ratio);
    return image;
}

void save(const QString &name, const QImage &widget, const QImage &image)
{
    QImage pair(widget.width() + image.width() + 8, std::max(widget.height(), image.height()), QImage::Format_ARGB32_Premultiplied);
    pair.fill(Qt::white);
    QPainter p(&pair);
    // Side by side pixel for pixel, whatever ratio each carries.
    QImage left = widget, right = image;
    left.setDevicePixelRatio(1);
    right.setDevicePixelRatio(1);
    p.drawImage(0, 0, left);
    p.drawImage(widget.width() + 8, 0, right);
    p.end();
    pair.save(zq::testing::outputDir(QStringLiteral("motion")) + u'/' + name + QStringLiteral(".png"));
}

struct Case {
    const char *name;
    const char *id;
    int style;
    const char *gesture;
    double time;
    bool sleeping = false;
    bool reduced = false;
};

const Case kCases[] = {
    {"person_wave", "human-0", 1, "wave", 1.3},
    {"kitty_tumbler_wave", "kitty", 2, "wave", 1.3},
    {"elephant_trunk_checkin", "elephant", 1, "checkin", 1.6},
    {"owl_sleeping", "owl", 0, "idle", 2.0, true},
    {"fox_reduced_hug", "fox", 1, "hug", 0.4, false, true},
};

} // namespace

TEST(DeviceSpace, WidgetAtAnOffsetPaintsTheImageFrame)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        World w;
        DrawnCharacter::Config config;
        config.look = CharacterLook(QString::fromLatin1(c.id), PaintStyle(c.style));
        config.gesture = QString::fromLatin1(c.gesture);
        config.width = 200;
        config.sleeping = c.sleeping;
        config.reduced = c.reduced;
        DrawnCharacter view(config, w.services());
        w.time.advance(c.time);
        view.setConfig(config);

        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kBackground);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(420, 420);
        auto *child = new CharacterWidget(view, &window);
        child->setGeometry(QRect(QPoint(100, 60), view.size().toSize()));
        window.show();
        QApplication::processEvents();
        const double ratio = child->devicePixelRatioF();
        const QRect onWindow(QPoint(int(100 * ratio), int(60 * ratio)), reference(view, ratio).size());
        const QImage expected = reference(view, ratio);

        // The window's own backing store, where the child lies at its offset.
        child->repaint();
        const QImage stored = backingStoreImage(window).copy(onWindow);
        EXPECT_LT(farPixels(stored, expected, 40), expected.width() * expected.height() / 2000);
        save(QStringLiteral("device_space_%1_window").arg(QString::fromLatin1(c.name)), stored, expected);

        // A redirected paint of the whole window (QWidget::render).
        const QImage grabbed = window.grab().toImage().copy(onWindow);
        EXPECT_LT(farPixels(grabbed, expected, 40), expected.width() * expected.height() / 2000);

        // The child alone redirected into a larger image at twice the pixels, at an offset.
        const QImage expected2 = reference(view, 2);
        QImage target(600, 600, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(2);
        target.fill(kBackground);
        child->render(&target, QPoint(37, 23), QRegion(), QWidget::RenderFlags());
        const QImage rendered = target.copy(QRect(QPoint(74, 46), expected2.size()));
        EXPECT_LT(farPixels(rendered, expected2, 40), expected2.width() * expected2.height() / 2000);
        save(QStringLiteral("device_space_%1_render2").arg(QString::fromLatin1(c.name)), rendered, expected2);
    }
}
