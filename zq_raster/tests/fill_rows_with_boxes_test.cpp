#include "zq_raster/raster.h"

#include "zq_raster/tests/literal_and_ours.h"
#include "zq_testing/test_paths.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <vector>

using namespace zq;

namespace {

struct Case {
    const char *what;
    QRect rows;
    std::vector<QRectF> boxes; // left to right, apart
    QRect clip;                // empty: none
};

// Rows shading from blue to sand with translucent boxes standing in front, over a picture that
// shows where the rows end; as Qt draws them (each row filled, then the boxes) or in one pass.
QImage draw(const Case &c, bool ours)
{
    QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x2A, 0x1E, 0x3A));
    QPainter painter(&image);
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    std::vector<QRgb> colours;
    for (int y = c.rows.top(); y <= c.rows.bottom(); ++y) {
        const int k = (y - c.rows.top()) * 255 / std::max(1, c.rows.height() - 1);
        colours.push_back(qRgb(0x6F + (0xF3 - 0x6F) * k / 255, 0x8A + (0xE6 - 0x8A) * k / 255, 0xA3 + (0xD6 - 0xA3) * k / 255));
    }
    const QColor box(0x56, 0x70, 0x8A, 191);
    if (ours) {
        EXPECT_TRUE(fillRowsWithBoxes(painter, c.rows, colours, c.boxes, box)) << c.what;
        return image;
    }
    for (int y = c.rows.top(); y <= c.rows.bottom(); ++y)
        painter.fillRect(QRect(c.rows.left(), y, c.rows.width(), 1), QColor(colours[size_t(y - c.rows.top())]));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(c.rows, c.clip.isEmpty() ? Qt::ReplaceClip : Qt::IntersectClip);
    for (const QRectF &r : c.boxes) {
        QPainterPath path;
        path.addRect(r);
        painter.fillPath(path, box);
    }
    return image;
}

} // namespace

// One pass over the rows keeps to Qt filling each row and then the boxes over them: boxes on whole
// pixels, between pixels, taller and shorter than the rows, past the picture's edge and cut by a clip.
TEST(FillRowsWithBoxes, KeepsToQtsRowsAndBoxes)
{
    const QList<Case> cases = {
        {"on whole pixels", QRect(0, 20, 240, 100), {QRectF(10, 40, 50, 90), QRectF(80, 60, 40, 60), QRectF(150, 30, 70, 100)}, {}},
        {"between pixels",
         QRect(0, 20, 240, 100),
         {QRectF(-12.4, 33.3, 50.6, 90), QRectF(60.7, 58.55, 0.6, 60), QRectF(90.25, 70.8, 41.5, 30.1), QRectF(200.5, 25.25, 60, 100)},
         {}},
        {"rows between others", QRect(20, 50, 200, 40), {QRectF(5.5, 10, 40.3, 200), QRectF(100.2, 70.4, 30, 10.2)}, {}},
        {"clipped", QRect(0, 20, 240, 100), {QRectF(10.5, 40.5, 50, 90), QRectF(150.3, 30.7, 70, 100)}, QRect(30, 10, 150, 70)},
    };
    for (const Case &c : cases) {
        const QImage qts = draw(c, false), ours = draw(c, true);
        ours.save(zq::testing::outputDir("raster") + "/rows_with_boxes_" + QString(c.what).replace(' ', '_') + ".png");
        const zq::testing::Closeness closeness = zq::testing::closeness(qts, ours);
        EXPECT_LE(closeness.mean, 0.05) << c.what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.001) << c.what << ": " << closeness.text().toStdString();
    }
}

// What it cannot fill as Qt does is left to the caller, with nothing drawn.
TEST(FillRowsWithBoxes, LeavesWhatItCannotFillToTheCaller)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    const std::vector<QRgb> colours(50, qRgb(0x6F, 0x8A, 0xA3));
    const std::vector<QRectF> boxes{QRectF(10.5, 10, 30, 60)};
    const QRect rows(0, 20, 100, 50);
    QPainter painter(&image);
    painter.setOpacity(0.5);
    EXPECT_FALSE(fillRowsWithBoxes(painter, rows, colours, boxes, QColor(0x56, 0x70, 0x8A, 191)));
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    EXPECT_FALSE(fillRowsWithBoxes(painter, rows, colours, boxes, QColor(0x56, 0x70, 0x8A, 191)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    {
        const LiteralDrawing literal;
        EXPECT_FALSE(fillRowsWithBoxes(painter, rows, colours, boxes, QColor(0x56, 0x70, 0x8A, 191)));
    }
    painter.end();
    EXPECT_TRUE(image == before);
}
