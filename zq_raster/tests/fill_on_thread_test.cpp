/*
 * Checks kit::fillOnThread and kit::strokeOnThread on paths made of separate or overlapping
 * pieces. A parameterised test draws each entry literally and through the fast way, and asks that
 * the two be close and that something was drawn. A last test reads single pixels to see that a
 * ring's hole stays open. All of them draw through one helper that sets up the image and the
 * painter.
 */
#include "zq_raster/raster.h"

#include "zq_raster/tests/literal_and_ours.h"

#include "zq_paint/geometry.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace zq {
namespace {

// The image is 1440 x 900 pixels at ratio 2, so the shift of (11.5, 6.25) comes to (23, 12.5)
// device pixels and shapes fall between rows.
QImage drawn(const std::function<void(QPainter &)> &draw)
{
    QImage image(QSize(720, 450) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x22, 0x33, 0x44));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(11.5, 6.25);
    draw(painter);
    return image;
}

struct Shapes {
    const char *name;
    std::function<void(QPainter &)> draw;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Shapes.
void PrintTo(const Shapes &shapes, std::ostream *os)
{
    *os << shapes.name;
}

class OnThreadFill : public ::testing::TestWithParam<Shapes> {};

TEST_P(OnThreadFill, LooksAsTheLiteralDrawing)
{
    const auto [literal, fast] = testing::literalAndOurs([&] { return drawn(GetParam().draw); });
    const testing::Closeness near = testing::closeness(literal, fast);
    EXPECT_TRUE(near.close()) << GetParam().name << ": " << near.text().toStdString();
    // Two blank images would also be close, so the result must differ from the bare background.
    EXPECT_NE(fast, drawn([](QPainter &) {})) << "something is drawn";
}

// Small shapes spread over the window, each its own subpath.
QPainterPath dots()
{
    // Eight columns by five rows, 90 and 95 units apart with a radius of 6, so no dots touch; the
    // last centre is (650, 405).
    QPainterPath path = newPath();
    for (int i = 0; i < 40; ++i)
        path.addEllipse(QPointF(20 + 90 * (i % 8), 25 + 95 * (i / 8)), 6, 6);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OnThreadFill,
    ::testing::Values(
        Shapes{"dots", [](QPainter &p) { kit::fillOnThread(p, dots(), QColor(255, 255, 255, 90)); }},
        Shapes{"opaque_dots", [](QPainter &p) { kit::fillOnThread(p, dots(), QColor(250, 200, 40)); }},
        Shapes{"rings_far_apart",
               [](QPainter &p) {
                   QPainterPath path = newPath();
                   // Both circles run the same way round, so a winding fill would close the hole.
                   path.setFillRule(Qt::OddEvenFill);
                   path.addEllipse(QPointF(100, 100), 60, 60);
                   path.addEllipse(QPointF(100, 100), 30, 30);
                   path.addEllipse(QPointF(600, 380), 40, 40);
                   kit::fillOnThread(p, path, QColor(255, 120, 120, 140));
               }},
        Shapes{"thin_stroke_across",
               [](QPainter &p) {
                   QPainterPath path = newPath();
                   // Starts and ends beyond the window's sides, so the stroke is cut at both, and
                   // its bounds span far more than it covers.
                   path.moveTo(-20, 30);
                   path.cubicTo(200, 500, 500, -100, 740, 420);
                   kit::strokeOnThread(p, path, QPen(QColor(255, 255, 255, 120), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
               }},
        Shapes{"strokes_apart", [](QPainter &p) {
                   QPainterPath path = newPath();
                   // Each line leans 30 units over its length while the next starts 110 further
                   // on, so they stay apart.
                   for (int i = 0; i < 6; ++i) {
                       path.moveTo(30 + 110 * i, 40);
                       path.lineTo(60 + 110 * i, 400);
                   }
                   kit::strokeOnThread(p, path, QPen(QColor(120, 255, 160, 100), 6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
               }}),
    [](const auto &info) { return std::string(info.param.name); });

// A ring filled beside a far shape keeps its hole: shapes are only filled one by one when none
// lies over another.
TEST(OnThreadFillPieces, ARingKeepsItsHole)
{
    const QImage image = drawn([](QPainter &p) {
        QPainterPath path = newPath();
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(QPointF(100, 100), 60, 60);
        path.addEllipse(QPointF(100, 100), 30, 30);
        path.addEllipse(QPointF(600, 380), 40, 40);
        kit::fillOnThread(p, path, QColor(255, 255, 255, 200));
    });
    // Repeats the helper's shift and ratio to find device pixels: the centre is (223, 213) after
    // rounding, and 45 units to the right lies between the radii 30 and 60.
    const QPoint hole = QPointF((100 + 11.5) * 2, (100 + 6.25) * 2).toPoint();
    const QPoint rim = QPointF((100 + 11.5 + 45) * 2, (100 + 6.25) * 2).toPoint();
    EXPECT_EQ(image.pixelColor(hole), QColor(0x22, 0x33, 0x44));
    // White at alpha 200 over red 0x22 gives about 34 + 221 * 200 / 255 = 207, above the 192 asked
    // for.
    EXPECT_GT(image.pixelColor(rim).red(), 0xC0);
}

} // namespace
} // namespace zq
