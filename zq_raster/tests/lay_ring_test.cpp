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

QPainterPath circle(double x, double y, double radius)
{
    QPainterPath path = newPath();
    path.addEllipse(QPointF(x, y), radius, radius);
    return path;
}

struct Case {
    const char *what;
    QSize size;
    double scale;
    QPointF shift;
    QPointF centre;
    double radius, width;
    QRect clip; // device pixels; empty: none
};

enum class Way { Stroke, Fill, Laid };

// The wheel's rim as a round stroke of a whole circle (what the scene asks for), as Qt's fill of
// the ring between two circles, or laid, over a backdrop of two colours so that the blend at the
// rims shows.
QImage draw(const Case &c, Way way)
{
    QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x4A, 0x3A, 0x72));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, c.size.width() / 3, c.size.height()), QColor(0xF7, 0xC8, 0x9A));
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    painter.translate(c.shift);
    painter.scale(c.scale, c.scale);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = rgb(0xE8C8F0);
    const double inner = c.radius - c.width / 2, outer = c.radius + c.width / 2;
    const auto square = [&](double r) { return QRectF(c.centre.x() - r, c.centre.y() - r, 2 * r, 2 * r); };
    switch (way) {
    case Way::Stroke: {
        QPainterPath arc = newPath();
        addArc(arc, square(c.radius), 0.3, 2 * M_PI, true);
        painter.strokePath(arc, QPen(colour, c.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        break;
    }
    case Way::Fill: {
        QPainterPath ring = newPath();
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(square(outer));
        ring.addEllipse(square(inner));
        painter.fillPath(ring, colour);
        break;
    }
    case Way::Laid:
        EXPECT_TRUE(layRing(painter, c.centre, inner, outer, colour)) << c.what;
        break;
    }
    return image;
}

} // namespace

// Laid pixel by pixel, the ring keeps to Qt's fill of the same ring and to the stroke of its
// circle: its rims at every angle, small and large, between pixels, zoomed, cut by a clip and by
// the picture's edge.
TEST(LayRing, KeepsToQtsFillOfTheRing)
{
    const QList<Case> cases = {
        {"the wheel at the stage's size", {720, 450}, 0.5, {}, {1020, 420}, 300, 9, {}},
        {"the inner rim, zoomed between pixels", {1440, 900}, 1.0213, {3.3, -1.7}, {1020, 420}, 256, 5, {}},
        {"doubled, past the picture's edge", {1500, 1000}, 2.08, {-700, 0}, {700, 420}, 300, 9, {}},
        {"small and clipped", {300, 200}, 1, {0.5, 0.25}, {150, 100}, 40, 6, QRect(20, 10, 200, 120)},
    };
    for (const Case &c : cases) {
        const QImage stroke = draw(c, Way::Stroke), fill = draw(c, Way::Fill), laid = draw(c, Way::Laid);
        const zq::testing::Closeness toFill = zq::testing::closeness(fill, laid), toStroke = zq::testing::closeness(stroke, laid);
        const zq::testing::Closeness fillToStroke = zq::testing::closeness(stroke, fill);
        EXPECT_LE(toFill.mean, 0.05) << c.what << ": " << toFill.text().toStdString();
        EXPECT_LE(toFill.farShare, 0.003) << c.what << ": " << toFill.text().toStdString();
        // No farther from the stroke than Qt's own fill of the ring is, give or take a little.
        EXPECT_LE(toStroke.mean, 1.25 * fillToStroke.mean + 0.005) << c.what << ": " << toStroke.text().toStdString();
        EXPECT_LE(toStroke.farShare, 1.25 * fillToStroke.farShare + 0.0002) << c.what << ": " << toStroke.text().toStdString();
    }
}

// Where it cannot lay the ring as Qt fills it, it draws nothing and says so.
TEST(LayRing, LeavesCloseRimsTurnedAndLiteralRingsToTheCaller)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    QPainter painter(&image);
    // Rims two device pixels apart or less could share a pixel.
    EXPECT_FALSE(layRing(painter, {100, 100}, 48.5, 50, rgb(0xE8C8F0, 0.5)));
    painter.rotate(10);
    EXPECT_FALSE(layRing(painter, {100, 100}, 40, 50, rgb(0xE8C8F0)));
    painter.resetTransform();
    {
        const LiteralDrawing literal;
        EXPECT_FALSE(layRing(painter, {100, 100}, 40, 50, rgb(0xE8C8F0)));
    }
    painter.end();
    EXPECT_TRUE(image == before);
}

namespace {

struct DiscCase {
    const char *what;
    double scale;
    QPointF shift;
    double radius;
    QRect clip; // device pixels; empty: none
    double alpha = 1;
};

// A row of discs a fraction of a pixel apart in both directions, filled by Qt or laid, over two
// colours, in a picture only a little larger than the row so that their rims weigh in the mean.
QImage drawDiscs(const DiscCase &c, bool laid)
{
    const int across = 8;
    const double pitch = 2 * c.radius + 3;
    QImage image(QSize(int(std::ceil(c.scale * across * pitch + std::abs(c.shift.x()))) + 4, int(std::ceil(c.scale * (pitch + 1) + std::abs(c.shift.y()))) + 4),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x4A, 0x3A, 0x72));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, image.width() / 3, image.height()), QColor(0xF7, 0xC8, 0x9A));
    if (!c.clip.isEmpty())
        painter.setClipRect(c.clip);
    painter.translate(c.shift);
    painter.scale(c.scale, c.scale);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < across; ++i) {
        const QPointF centre(pitch / 2 + i * (pitch + 0.13), pitch / 2 + 0.5 + 0.37 * i / across);
        const QColor colour = i % 2 == 0 ? rgb(0xFFD98A, c.alpha) : rgb(0x6A5A88, c.alpha);
        if (laid)
            EXPECT_TRUE(layDisc(painter, centre, c.radius, colour)) << c.what;
        else
            painter.fillPath(circle(centre.x(), centre.y(), c.radius), colour);
    }
    return image;
}

} // namespace

// Laid by its rim, a disc keeps to Qt's fill of the circle: the fair's bulbs at the stage's size
// (three pixels across) and doubled, the hub zoomed between pixels, cut by a clip and by the
// picture's edge, faint ones, and stars whose radius is two device pixels only on a doubled window. These pictures are mostly rims, and Qt's fill of a flat stretch of rim strays
// from the circle's true share of a pixel by up to a tenth where the laid one keeps to it: a few
// rim pixels in a hundred lie more than 8 levels from Qt's.
TEST(LayDisc, KeepsToQtsFillOfTheCircle)
{
    const QList<DiscCase> cases = {
        {"bulbs at the stage's size", 0.5, {}, 6, {}},
        {"bulbs at the window's size", 1.04, {0.2, 0.1}, 6, {}},
        {"bulbs doubled and zoomed", 2.08, {0.3, 0.6}, 6, {}},
        {"the hub between pixels", 1.0213, {3.3, -1.7}, 26, {}},
        {"clipped and past the edge", 1.5, {-20.25, 0}, 10, QRect(5, 3, 120, 20)},
        {"faint dots doubled", 2.08, {0.7, 0.2}, 7, {}, 0.28},
        {"faint dots on whole pixels", 1, {}, 9, {}, 0.22},
        {"stars under two units, doubled", 2.08, {0.3, 0.2}, 1.5, {}, 0.6},
    };
    for (const DiscCase &c : cases) {
        const zq::testing::Closeness closeness = zq::testing::closeness(drawDiscs(c, false), drawDiscs(c, true));
        EXPECT_LE(closeness.mean, 0.5) << c.what << ": " << closeness.text().toStdString();
        EXPECT_LE(closeness.farShare, 0.05) << c.what << ": " << closeness.text().toStdString();
    }
}

// A disc too small to lay, clear or literal is left to the caller, with nothing drawn.
TEST(LayDisc, LeavesWhatItCannotLayToTheCaller)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    const QImage before = image;
    QPainter painter(&image);
    EXPECT_FALSE(layDisc(painter, {50, 50}, 1.5, rgb(0xFFD98A)));
    EXPECT_FALSE(layDisc(painter, {50, 50}, 10, rgb(0xFFD98A, 0)));
    painter.setOpacity(0.5);
    EXPECT_FALSE(layDisc(painter, {50, 50}, 10, rgb(0xFFD98A)));
    painter.setOpacity(1);
    setLiteralDrawing(true);
    EXPECT_FALSE(layDisc(painter, {50, 50}, 10, rgb(0xFFD98A)));
    setLiteralDrawing(false);
    painter.end();
    EXPECT_TRUE(image == before);
}

// A faint ring is laid once over each pixel, as Qt strokes its circle with flat ends: the burst's
// ring doubled and between pixels, a thin one, and one cut by a clip and by the picture's edge. It
// keeps to Qt's fill of the same ring, and is no farther from the stroke than that fill is.
TEST(LayRing, LaysAFaintRingAsQtStrokesItsCircle)
{
    struct FaintCase {
        const char *what;
        double scale;
        QPointF shift;
        QPointF centre;
        double radius, width, alpha;
        QRect clip;
    };
    const QList<FaintCase> cases = {
        {"the burst doubled", 2.08, {0.3, -0.6}, {100, 80}, 60, 6, 0.6, {}},
        {"thin and faint", 1.0213, {3.3, 1.7}, {100, 80}, 70, 2.5, 0.15, {}},
        {"clipped and past the edge", 1.5, {-40.25, 0}, {100, 80}, 70, 4, 0.4, QRect(10, 10, 180, 100)},
    };
    for (const FaintCase &c : cases) {
        const double inner = c.radius - c.width / 2, outer = c.radius + c.width / 2;
        const auto draw = [&](Way way) {
            QImage image(240, 220, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x4A, 0x3A, 0x72));
            QPainter painter(&image);
            painter.fillRect(QRect(0, 0, 80, 220), QColor(0xF7, 0xC8, 0x9A));
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            painter.translate(c.shift);
            painter.scale(c.scale, c.scale);
            painter.setRenderHint(QPainter::Antialiasing);
            const QColor colour = rgb(0xFFFFFF, c.alpha);
            switch (way) {
            case Way::Stroke:
                painter.strokePath(circle(c.centre.x(), c.centre.y(), c.radius), QPen(colour, c.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                break;
            case Way::Fill: {
                QPainterPath ring = newPath();
                ring.setFillRule(Qt::OddEvenFill);
                ring.addEllipse(c.centre, outer, outer);
                ring.addEllipse(c.centre, inner, inner);
                painter.fillPath(ring, colour);
                break;
            }
            case Way::Laid:
                EXPECT_TRUE(layRing(painter, c.centre, inner, outer, colour)) << c.what;
                break;
            }
            return image;
        };
        const QImage stroke = draw(Way::Stroke), fill = draw(Way::Fill), laid = draw(Way::Laid);
        const zq::testing::Closeness toFill = zq::testing::closeness(fill, laid), toStroke = zq::testing::closeness(stroke, laid);
        const zq::testing::Closeness fillToStroke = zq::testing::closeness(stroke, fill);
        EXPECT_LE(toFill.mean, 0.1) << c.what << ": " << toFill.text().toStdString();
        EXPECT_LE(toFill.farShare, 0.005) << c.what << ": " << toFill.text().toStdString();
        EXPECT_LE(toStroke.mean, 1.25 * fillToStroke.mean + 0.005) << c.what << ": " << toStroke.text().toStdString();
        EXPECT_LE(toStroke.farShare, 1.25 * fillToStroke.farShare + 0.0002) << c.what << ": " << toStroke.text().toStdString();
    }
}
