#include "zq_raster/raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace zq;

namespace {

struct Case {
    const char *name;
    QRect covered;   // device pixels
    QPoint offset{}; // where the painter's origin lies on its picture
    QRect clip{};    // the painter's own clip, device pixels; none when empty
};

// A translucent wash drawn over everything (twice on any pixel drawn twice), then the covered
// rectangle painted opaque.
QImage draw(const Case &c, bool leftOut)
{
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x30, 0x60, 0x90));
    QPainter p(&image);
    if (!c.clip.isEmpty())
        p.setClipRect(c.clip);
    p.translate(c.offset);
    p.scale(1.5, 1.5);
    const auto wash = [&] {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(-40, -30, 400, 300), QColor(255, 240, 200, 90));
        p.setBrush(QColor(255, 255, 255, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(60, 50), 55.3, 41.7);
    };
    if (leftOut)
        drawAround(p, {.covered = {c.covered}}, wash);
    else
        wash();
    p.save();
    p.resetTransform();
    p.fillRect(c.covered, QColor(0xEE, 0xDD, 0xCC));
    p.restore();
    return image;
}

} // namespace

// What is left out is only what the opaque rectangle covers: every other pixel is drawn, once.
TEST(DrawAround, LeavesOutOnlyWhatIsCovered)
{
    const Case cases[] = {
        {"nothing covered", QRect()},
        {"inside", QRect(40, 30, 120, 70)},
        {"at the top left corner", QRect(0, 0, 90, 60)},
        {"across the right edge", QRect(250, 20, 100, 50)},
        {"outside the picture", QRect(400, 300, 20, 20)},
        {"on an offset origin", QRect(70, 60, 80, 40), QPoint(13, 7)},
        {"under the painter's clip", QRect(40, 30, 120, 70), QPoint(5, 3), QRect(20, 10, 200, 150)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(draw(c, true), draw(c, false)) << c.name;
}
