#include "zq_raster/raster.h"

#include "zq_raster/tests/literal_and_ours.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRadialGradient>

using namespace zq;

namespace {

QGradientStops stopsOf(std::initializer_list<std::pair<double, QColor>> list)
{
    QGradientStops stops;
    for (const auto &[at, colour] : list)
        stops.append({at, colour});
    return stops;
}

} // namespace

// A translucent gradient worked out pixel by pixel and laid over what is there is Qt's gradient
// fill: a soap bubble's body (clear in the middle, whitest at the rim), coloured stops whose alpha
// and colour change together, an opaque stop beside clear ones, over a graded backdrop and over a
// translucent picture, at an even scale off whole pixels, a doubled one, and stretched unevenly
// (the gradient an oval), cut by the picture's edge.
TEST(RadialFill, TranslucentStopsAreQtsGradientFill)
{
    struct Case {
        const char *name;
        QGradientStops stops;
        double sx, sy;
        QPointF shift;
        bool clearBackdrop = false;
        double mean = 0.05; // against Qt's table, which steps between stops in 256ths of the way
    };
    const QGradientStops bubble = stopsOf({{0, QColor(255, 255, 255, 0)}, {0.72, QColor(255, 255, 255, 10)}, {1, QColor(255, 255, 255, 87)}});
    const QGradientStops glass = stopsOf({{0, QColor(255, 255, 255, 13)}, {1, QColor(0xBF, 0xE3, 0xFF, 56)}});
    const QGradientStops mixed = stopsOf({{0.1, QColor(0xE8, 0x60, 0x7D, 255)}, {0.5, QColor(0x30, 0x90, 0xC0, 40)}, {0.9, QColor(0, 0, 0, 0)}});
    const QList<Case> cases = {
        {"bubble", bubble, 1, 1, {0, 0}},
        {"bubble squashed", bubble, 2 * 1.035, 2 * 0.965, {0.37, -3.2}},
        {"glass", glass, 1.0371, 1.0371, {0.37, -3.2}},
        {"glass doubled on clear", glass, 2, 2, {0, 0}, true},
        {"mixed", mixed, 1.5, 1.5, {0.5, 0.25}, false, 0.15},
        {"mixed stretched on clear", mixed, 1.2, 0.8, {0.1, 0.6}, true, 0.15},
    };
    for (const Case &c : cases) {
        auto draw = [&](bool literal) {
            QImage image = zq::testing::gradedBackdrop(QSize(480, 320));
            if (c.clearBackdrop)
                image.fill(QColor(40, 90, 160, 120));
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(c.shift);
            painter.scale(c.sx, c.sy);
            QPainterPath disc;
            disc.addEllipse(QPointF(140, 110), 120, 120);
            const QPointF light(110, 80);
            if (literal || !kit::radialFill(painter, disc, light, 150, c.stops)) {
                EXPECT_TRUE(literal) << c.name << ": refused";
                QRadialGradient g(light, 150);
                g.setStops(c.stops);
                painter.fillPath(disc, g);
            }
            return image;
        };
        const QImage qt = draw(true), own = draw(false);
        const zq::testing::Closeness near = zq::testing::closeness(qt, own);
        EXPECT_LE(near.mean, c.mean) << c.name << ": " << near.text().toStdString();
        EXPECT_LE(zq::testing::largestDifference(qt, own), 2) << c.name << ": " << near.text().toStdString();
    }
}

// Opaque stops keep Qt's own table where the painter stretches unevenly; a turned painter and the
// literal drawing are always left to Qt.
TEST(RadialFill, LeavesToQtWhatItCannotDraw)
{
    const QGradientStops opaque = stopsOf({{0, QColor(0xF4B183)}, {1, QColor(0x5A2E66)}});
    const QGradientStops clear = stopsOf({{0, QColor(255, 255, 255, 0)}, {1, QColor(255, 255, 255, 87)}});
    struct Case {
        const char *name;
        QTransform transform;
        QGradientStops stops;
        bool literal;
        bool drawn;
    };
    const QList<Case> cases = {
        {"opaque stretched", QTransform::fromScale(1.2, 0.8), opaque, false, false},
        {"translucent stretched", QTransform::fromScale(1.2, 0.8), clear, false, true},
        {"translucent turned", QTransform().rotate(10), clear, false, false},
        {"translucent literal", QTransform(), clear, true, false},
    };
    for (const Case &c : cases) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        const QImage blank = image;
        setLiteralDrawing(c.literal);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(c.transform);
        QPainterPath disc;
        disc.addEllipse(QPointF(100, 100), 60, 60);
        EXPECT_EQ(kit::radialFill(painter, disc, QPointF(90, 90), 80, c.stops), c.drawn) << c.name;
        painter.end();
        setLiteralDrawing(false);
        if (!c.drawn) {
            EXPECT_EQ(image, blank) << c.name << ": drew although it refused";
        }
    }
}
