#include "zq_raster/raster.h"

#include "zq_raster/tests/literal_and_ours.h"
#include "zq_raster/raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

using namespace zq;

namespace {

// Bright enough in places that the added light is held at 255.
QImage backdrop()
{
    QImage image(300, 220, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(std::min(255, 20 + x), 40 + y / 2, 250 - y / 4));
    return image;
}

struct Case {
    const char *name;
    QTransform view;
    QPolygonF shape;
    QColor colour;
    QRectF clip; // in pixels; empty: none
};

} // namespace

// The light lands on the pixels Qt's own fill without anti-aliasing covers, with Qt's rounding of
// the colour and its sum held at 255: under whole and fractional zooms, a doubled view, a turn, a
// clip and corners that fall on pixel centres.
TEST(AddConvex, AddsWhatQtAddsWithoutAntialiasing)
{
    const QPolygonF projector({{140, 210}, {148, 210}, {238, 108}, {238, 14}, {50, 14}, {50, 108}});
    const QPolygonF onCentres({{10.5, 10.5}, {200.5, 30.5}, {120.5, 180.5}});
    const QPolygonF thin({{30, 20}, {31.2, 20}, {180, 200.3}, {178.9, 200.3}});
    const Case cases[] = {
        {"projector", QTransform(), projector, QColor(0xFF, 0xF4, 0xDC, 13), {}},
        {"zoomed", QTransform(1.037, 0, 0, 1.037, -4.3, -2.7), projector, QColor(0xFF, 0xF4, 0xDC, 40), {}},
        {"doubled", QTransform(2, 0, 0, 2, 0.5, 0.25), onCentres.translated(-10, -10), QColor(0x20, 0x80, 0xFF, 90), {}},
        {"corners on centres", QTransform(), onCentres, QColor(255, 255, 255, 200), {}},
        {"turned", QTransform().translate(150, 10).rotate(17), thin.translated(-40, 0), QColor(0xFF, 0x40, 0x10, 70), {}},
        {"clipped", QTransform(1.5, 0, 0, 1.5, 3.2, -1.1), projector, QColor(0xFF, 0xF4, 0xDC, 128), QRectF(40, 30, 150, 100)},
        {"thin", QTransform(), thin, QColor(0, 0, 0xFF, 255), {}},
    };
    for (const Case &c : cases) {
        const auto draw = [&](bool ours) {
            QImage image = backdrop();
            QPainter painter(&image);
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            painter.setTransform(c.view);
            if (ours) {
                EXPECT_TRUE(addConvex(painter, c.shape, c.colour)) << c.name;
            } else {
                QPainterPath path;
                path.addPolygon(c.shape);
                path.closeSubpath();
                painter.setCompositionMode(QPainter::CompositionMode_Plus);
                painter.fillPath(path, c.colour);
            }
            return image;
        };
        const QImage qt = draw(false), ours = draw(true);
        EXPECT_NE(qt, backdrop()) << c.name;
        EXPECT_EQ(zq::testing::largestDifference(qt, ours), 0) << c.name;
    }
}

// Where the light cannot be added as Qt would, nothing is drawn and the caller fills.
TEST(AddConvex, LeavesToQtWhatItCannotAdd)
{
    const QPolygonF shape({{10, 10}, {200, 30}, {120, 180}});
    const auto refuses = [&](const std::function<void(QPainter &)> &setUp) {
        QImage image = backdrop();
        QPainter painter(&image);
        setUp(painter);
        const bool added = addConvex(painter, shape, QColor(255, 255, 255, 60));
        painter.end();
        return !added && image == backdrop();
    };
    EXPECT_TRUE(refuses([](QPainter &p) { p.setOpacity(0.5); }));
    EXPECT_TRUE(refuses([](QPainter &p) {
        QPainterPath round;
        round.addEllipse(QRectF(0, 0, 200, 150));
        p.setClipPath(round);
    }));
    EXPECT_TRUE(refuses([](QPainter &p) {
        QTransform perspective;
        perspective.setMatrix(1, 0, 0.001, 0, 1, 0, 0, 0, 1);
        p.setTransform(perspective);
    }));
    setLiteralDrawing(true);
    EXPECT_TRUE(refuses([](QPainter &) {}));
    setLiteralDrawing(false);
}
