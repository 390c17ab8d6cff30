#include "zq_raster/raster.h"
#include "zq_paint/colour.h"
#include "zq_raster/tests/literal_and_ours.h"

#include "zq_paint/geometry.h"
#include "zq_raster/raster.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace zq;

namespace {

struct Case {
    const char *what;
    QPointF shift;
    QPointF scale;
    QRectF rect;
    QColor colour;
    QRect clip; // device pixels; empty: none
};

// Stripes side by side as Qt fills them or laid, over two colours, in a picture not much larger
// than they are.
QImage draw(const Case &c, bool laid)
{
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x4A, 0x3A, 0x72));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 70, 120), QColor(0xF7, 0xC8, 0x9A));
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    painter.translate(c.shift);
    painter.scale(c.scale.x(), c.scale.y());
    painter.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 4; ++s) {
        const QRectF stripe = c.rect.translated(s * c.rect.width(), 0);
        const QColor colour = s % 2 == 0 ? c.colour : rgb(0xFFF4E0);
        if (laid) {
            EXPECT_TRUE(layBox(painter, stripe, colour)) << c.what;
        } else {
            QPainterPath path;
            path.addRect(stripe);
            painter.fillPath(path, colour);
        }
    }
    return image;
}

} // namespace

// Laid run by run, stripes keep to Qt's fill of them: on whole pixels, between pixels, squashed
// as a booth rising, doubled, cut by a clip and by the picture's edge.
TEST(LayBox, KeepsToQtsFill)
{
    const QList<Case> cases = {
        {"on whole pixels", {}, {1, 1}, {10, 10, 40, 90}, rgb(0xE8607D), {}},
        {"between pixels", {0.3, 0.45}, {1.04, 1.04}, {10.2, 10.7, 43.3, 90.1}, rgb(0xE8607D), {}},
        {"rising", {2.5, 110}, {2.08, 0.37}, {3.1, -250, 21.7, 250}, rgb(0x6CB5A3), {}},
        {"doubled between pixels", {0.6, 0}, {2.08, 2.08}, {5.5, 5.25, 18.3, 40}, rgb(0xE8607D), {}},
        {"clipped and past the edge", {-30.5, 0}, {1.1, 1.1}, {10, 20.5, 60, 130}, rgb(0x6CB5A3), QRect(5, 12, 150, 60)},
    };
    for (const Case &c : cases) {
        const zq::testing::Closeness closeness = zq::testing::closeness(draw(c, false), draw(c, true));
        EXPECT_LE(closeness.mean, 0.05) << c.what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.001) << c.what << ": " << closeness.text().toStdString();
    }
}

// A rectangle it cannot lay as Qt fills it is left to the caller, with nothing drawn.
TEST(LayBox, LeavesWhatItCannotLayToTheCaller)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    QPainter painter(&image);
    const QRectF rect(20, 20, 100, 50);
    EXPECT_FALSE(layBox(painter, rect, rgb(0xE8607D, 0.5)));
    painter.rotate(5);
    EXPECT_FALSE(layBox(painter, rect, rgb(0xE8607D)));
    painter.resetTransform();
    painter.setOpacity(0.5);
    EXPECT_FALSE(layBox(painter, rect, rgb(0xE8607D)));
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    EXPECT_FALSE(layBox(painter, rect, rgb(0xE8607D)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    setLiteralDrawing(true);
    EXPECT_FALSE(layBox(painter, rect, rgb(0xE8607D)));
    setLiteralDrawing(false);
    painter.end();
    EXPECT_TRUE(image == before);
}

