#include "zq_raster/raster.h"
#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

#include "zq_paint/colour.h"
#include "zq_paint/shapes.h"

#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

using namespace zq;

namespace {

// A backdrop of rows of one colour each, as the scenes lay theirs.
void rows(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::fill(line, line + image.width(), qRgb(0x6F + y / 8, 0x8A + y / 12, 0xA3 - y / 10));
    }
}

// Draws `fill` zoomed about the picture's corner onto the backdrop, literally (Qt) and through run_fills.
template <typename Fill>
std::pair<QImage, QImage> both(double zoom, const std::function<void(QImage &)> &under, Fill fill)
{
    return zq::testing::literalAndOurs([&] {
        QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
        rows(image);
        under(image);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(zoom, zoom);
        fill(painter);
        return image;
    });
}

void expectClose(const std::pair<QImage, QImage> &pictures, const char *what)
{
    EXPECT_NE(pictures.first, pictures.second) << what;
    const zq::testing::Closeness c = zq::testing::closeness(pictures.first, pictures.second);
    EXPECT_LE(c.mean, 0.05) << what << ": " << c.text().toStdString();
    EXPECT_LE(c.farShare, 0.0001) << what << ": " << c.text().toStdString();
}

} // namespace

// Translucent shapes over rows: upright boxes side by side between pixels, round ones, a second
// fill on the first, and rows that are not one colour under the shape (a stripe where runs begin),
// which the fill must blend pixel by pixel.
TEST(FillPath, OverRowsLaysWhatQtLays)
{
    QPainterPath boxes;
    for (int i = 0; i < 6; ++i)
        boxes.addRect(QRectF(20.3 + 140 * i, 120.6 + 13 * i, 118.4, 300.2));
    QPainterPath windows;
    for (int i = 0; i < 6; ++i)
        windows.addRoundedRect(QRectF(40 + 140 * i, 160.5, 44, 46), 8, 8);
    const auto none = [](QImage &) {};
    const auto stripe = [](QImage &image) {
        QPainter painter(&image);
        painter.fillRect(QRect(450, 0, 20, image.height()), QColor(0xFF, 0xDF, 0xA0));
    };
    struct Case {
        const char *what;
        double zoom;
        std::function<void(QImage &)> under;
        bool windowsToo;
    };
    for (const Case &c : {Case{"boxes", 1, none, false}, Case{"boxes zoomed", 1.0437, none, false},
             Case{"windows on boxes", 2.09, none, true}, Case{"rows not of one colour", 1.0437, stripe, true}}) {
        expectClose(both(c.zoom, c.under,
                        [&](QPainter &painter) {
                            if (!fillPath(painter, boxes, rgb(0x56708A, 0.75), {.rowsBelow = true}))
                                painter.fillPath(boxes, rgb(0x56708A, 0.75));
                            if (c.windowsToo && !fillPath(painter, windows, rgb(0xFFDFA0, 0.7), {.rowsBelow = true}))
                                painter.fillPath(windows, rgb(0xFFDFA0, 0.7));
                        }),
            c.what);
    }
}

// An opaque gradient across a curved shape, at the stage's scale and zoomed between pixels; a
// gradient that also changes downwards is turned down and left to Qt.
TEST(FillAcross, LaysWhatQtLays)
{
    QPainterPath canopy;
    canopy.moveTo(100, 300);
    canopy.quadTo(100, 110, 450, 90);
    canopy.quadTo(800, 110, 800, 300);
    for (int k = 5; k >= 0; --k)
        canopy.quadTo(100 + (2 * k + 1) * 700 / 12.0, 250, 100 + k * 700 / 6.0, 300);
    canopy.closeSubpath();
    QLinearGradient cloth(100, 0, 800, 0);
    cloth.setColorAt(0, rgb(0xE8607D));
    cloth.setColorAt(0.5, rgb(0xF2B84B));
    cloth.setColorAt(1, rgb(0x6CB5A3));
    for (const double zoom : {1.0, 1.0437, 1.9}) {
        expectClose(both(zoom, [](QImage &) {},
                        [&](QPainter &painter) {
                            if (!fillAcross(painter, canopy, cloth))
                                painter.fillPath(canopy, cloth);
                        }),
            "canopy");
    }
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(fillAcross(painter, canopy, QLinearGradient(0, 0, 100, 10)));
    painter.rotate(10);
    EXPECT_FALSE(fillAcross(painter, canopy, cloth));
}

// The kit's gradient fill on a card: a gentle shade and a steep one, upright, slightly turned at 2x
// and turned well over; a gradient running up, one across a diagonal, and one of three stops.
TEST(FillLinear, LaysWhatQtLays)
{
    QPainterPath card;
    card.addRoundedRect(QRectF(-380, -125, 760, 250), 28, 28);
    const auto shade = [](QPointF from, QPointF to, QColor a, QColor b) {
        QLinearGradient g(from, to);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        return g;
    };
    const QLinearGradient gentle = shade({0, -125}, {0, 125}, mix(rgb(0xFFF6E2), rgb(0xFFFFFF), 0.35), rgb(0xFFF6E2));
    struct Case {
        const char *what;
        QLinearGradient gradient;
        double turn;
        double zoom;
    };
    const QList<Case> cases = {{"gentle", gentle, 0, 1}, {"gentle turned at 2x", gentle, -0.012, 2.09},
        {"steep turned", shade({0, -125}, {0, 125}, rgb(0x2E2552), rgb(0xF7C89A)), 0.4, 1.0437},
        {"upwards", shade({0, 125}, {0, -125}, rgb(0xE8607D), rgb(0x6CB5A3)), -0.05, 1},
        {"diagonal", shade({-380, -125}, {380, 125}, rgb(0xE8607D), rgb(0xF2B84B)), 0.2, 1.3},
        {"three stops", [&] {
             QLinearGradient three = gentle;
             three.setColorAt(0.5, rgb(0xF2B84B));
             return three;
         }(),
         0.1, 1.2}};
    for (const Case &c : cases) {
        expectClose(both(1, [](QImage &) {},
                        [&](QPainter &painter) {
                            painter.translate(450, 300);
                            painter.rotate(c.turn * 180 / M_PI);
                            painter.scale(c.zoom, c.zoom);
                            if (!kit::linearFill(painter, card, c.gradient))
                                painter.fillPath(card, c.gradient);
                        }),
            c.what);
    }
}
