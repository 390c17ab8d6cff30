/*
 * Exercises path measuring, SVG path reading, canvas layers, blurring, arcs and text layout,
 * mostly on shapes whose results can be worked out by hand. Drawing tests paint into a small
 * transparent image and read its pixels back. There the inner blocks matter: layers have to end
 * while their painter is still active, and the painter has to finish before the pixels are read.
 */
#include "zq_paint/blur.h"
#include "zq_paint/canvas.h"
#include "zq_paint/geometry.h"
#include "zq_paint/path_measure.h"
#include "zq_paint/svg_path.h"
#include "zq_paint/text_block.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

// A 3 by 3 square, perimeter 12, running clockwise on screen from the origin.
QPainterPath square12()
{
    QPainterPath p = newPath();
    p.moveTo(0, 0);
    p.lineTo(3, 0);
    p.lineTo(3, 3);
    p.lineTo(0, 3);
    p.closeSubpath();
    return p;
}

// The [start, end] distances of each piece of a dashed path, measured along the original contour.
std::vector<std::pair<QPointF, QPointF>> pieces(const QPainterPath &path)
{
    std::vector<std::pair<QPointF, QPointF>> out;
    QPointF start, last;
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        // A move starts a new piece, so it also completes the one before it.
        if (e.isMoveTo()) {
            if (open)
                out.push_back({start, last});
            start = last = QPointF(e.x, e.y);
            open = true;
        } else {
            // Curve control points pass through here too, but a curve's end point comes last and
            // so is what remains.
            last = QPointF(e.x, e.y);
        }
    }
    // The final piece has no move after it to complete it.
    if (open)
        out.push_back({start, last});
    return out;
}

QImage canvasImage(int w = 100, int h = 100)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; starting from transparent lets a test read coverage
    // straight from the alpha.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(PathMeasure, ClosedContourOfLengthTwelveDashesAtZeroFiveAndTen)
{
    // Dash 2 and gap 3 repeat every 5, so dashes start at 0, 5 and 10, and the last ends exactly
    // at the perimeter of 12.
    const auto dashed = pieces(dashes(square12(), 2, 3));
    ASSERT_EQ(dashed.size(), 3u);
    // 0–2 along the top edge, 5–7 round the corner at (3, 3), 10–12 back to the start.
    EXPECT_EQ(dashed[0].first, QPointF(0, 0));
    EXPECT_EQ(dashed[0].second, QPointF(2, 0));
    // Distance 5 is the top edge (3) plus 2 down the right side; distance 7 is 1 along the bottom,
    // which runs leftwards.
    EXPECT_EQ(dashed[1].first, QPointF(3, 2));
    EXPECT_EQ(dashed[1].second, QPointF(2, 3));
    // Distance 10 is three whole sides plus 1 up the left side, which leaves 2 to go.
    EXPECT_EQ(dashed[2].first, QPointF(0, 2));
    EXPECT_EQ(dashed[2].second, QPointF(0, 0));
}

TEST(PathMeasure, ShortContourIsOneDashOfItsWholeLength)
{
    QPainterPath p = newPath();
    p.moveTo(1, 1);
    // Length 1.5 is shorter than the dash of 2, so the dash stops at the contour's end.
    p.lineTo(2.5, 1);
    const auto dashed = pieces(dashes(p, 2, 3));
    ASSERT_EQ(dashed.size(), 1u);
    EXPECT_EQ(dashed[0].second, QPointF(2.5, 1));
}

TEST(PathMeasure, TrimHalfOfTwoContoursKeepsSeventyFiveOfTheFirst)
{
    QPainterPath p = newPath();
    p.moveTo(0, 0);
    p.lineTo(100, 0);
    p.moveTo(0, 10);
    p.lineTo(50, 10);
    // The fraction applies to the total of 150, not to each contour: 75 all falls on the first
    // line. Trimming each by half would give 50 and 25. The second contour must not survive as an
    // empty one.
    const QPainterPath half = trim(p, 0.5);
    const PathMeasure measure(half);
    ASSERT_EQ(measure.contours().size(), 1u);
    EXPECT_NEAR(measure.contours()[0].length(), 75, 1e-9);
    EXPECT_TRUE(trim(p, 0).isEmpty());
    EXPECT_NEAR(PathMeasure(trim(p, 1)).totalLength(), 150, 1e-9);
    EXPECT_EQ(PathMeasure(trim(p, 1)).contours().size(), 2u);
}

TEST(PathMeasure, AlongClampsAndFollowsTheDirection)
{
    QPainterPath p = newPath();
    p.moveTo(10, 10);
    p.lineTo(10, 50); // straight down: a quarter turn clockwise on screen
    struct Case {
        double fraction;
        QPointF at;
    } cases[] = {{-1, {10, 10}}, {0, {10, 10}}, {0.5, {10, 30}}, {2, {10, 50}}};
    for (const auto &c : cases) {
        const PathPoint point = along(p, c.fraction);
        EXPECT_NEAR(point.position.x(), c.at.x(), 1e-9) << c.fraction;
        EXPECT_NEAR(point.position.y(), c.at.y(), 1e-9) << c.fraction;
        // The direction has to hold at the clamped ends as well, not just between them.
        EXPECT_NEAR(point.angle, M_PI / 2, 1e-9) << c.fraction;
    }
}

TEST(PathMeasure, EmptyContourGivesItsStartAndNoPathGivesTheOrigin)
{
    QPainterPath p = newPath();
    // isEmpty() is true for a path holding only a move, just as for one with no elements, so it
    // cannot tell this case from the next.
    p.moveTo(7, 8);
    EXPECT_EQ(along(p, 0.5).position, QPointF(7, 8));
    EXPECT_EQ(along(QPainterPath(), 0.5).position, QPointF(0, 0));
    EXPECT_TRUE(trim(QPainterPath(), 0.5).isEmpty());
}

TEST(PathMeasure, CurvesMeasureTheirArcLengthAndPiecesStayOnTheCurve)
{
    QPainterPath circle = newPath();
    circle.addEllipse(QPointF(0, 0), 50, 50);
    EXPECT_NEAR(PathMeasure(circle).totalLength(), 2 * M_PI * 50, 0.05); // cubic circles are within 0.03 %
    const QPainterPath quarter = stretch(circle, 0, PathMeasure(circle).totalLength() / 4);
    const QPointF end = quarter.currentPosition();
    // The end must lie on the circle, 50 from its centre.
    EXPECT_NEAR(std::hypot(end.x(), end.y()), 50, 0.05);
    // An eighth of the way round is the middle of a quarter arc. A point on the straight chord of
    // that arc would be only about 35.4 from the centre.
    const QPointF mid = along(circle, 0.125).position;
    EXPECT_NEAR(std::hypot(mid.x(), mid.y()), 50, 0.05);
}

TEST(SvgPath, ReadsAbsoluteAndRelativeCommands)
{
    const auto path = parseSvgPath(QStringLiteral("M10 20 L30,20 h10 v10 q5 5 10 0 C 0 0 1 1 2 2 s3 3 4 4 Z m 5 5 l 1 1"));
    ASSERT_TRUE(path.has_value());
    // SVG fills by the nonzero rule unless told otherwise, whereas a QPainterPath starts with
    // odd-even.
    EXPECT_EQ(path->fillRule(), Qt::WindingFill);
    // M, L, h and v add one element each, so elements 0 to 3 are the points (10, 20), (30, 20),
    // (40, 20) and (40, 30).
    EXPECT_EQ(path->elementAt(0).x, 10);
    EXPECT_EQ(QPointF(path->elementAt(2)), QPointF(40, 20));
    EXPECT_EQ(QPointF(path->elementAt(3)), QPointF(40, 30));
    EXPECT_EQ(path->currentPosition(), QPointF(16, 26)); // the relative move starts from the closed start (10, 20)
}

TEST(SvgPath, ArcsEndWhereTheyAreTold)
{
    // The ends are 100 apart and the radius is 50, so the arc is exactly half a circle.
    const auto path = parseSvgPath(QStringLiteral("M0 0 A 50 50 0 0 1 100 0"));
    ASSERT_TRUE(path.has_value());
    EXPECT_NEAR(path->currentPosition().x(), 100, 1e-9);
    // Sweep 1 runs clockwise on screen, so the half circle bulges upwards (negative y).
    EXPECT_NEAR(path->boundingRect().top(), -50, 0.1);
}

TEST(SvgPath, MalformedDataIsAClearError)
{
    // In order: a line with no move before it and a number short, an unknown letter, numbers
    // without a command, a number after Z, and an arc flag that is neither 0 nor 1.
    for (const char *bad : {"L 1", "M 1 2 X 3", "10 20", "M 1 2 Z 5", "M 1 2 A 1 1 0 2 0 3 3"}) {
        QString error;
        EXPECT_FALSE(parseSvgPath(QString::fromLatin1(bad), &error).has_value()) << bad;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Path data is malformed"))) << bad;
    }
    // The short form reports no error; bad data just gives an empty path.
    EXPECT_TRUE(svgPath("garbage").isEmpty());
}

TEST(CanvasLayer, CompositesAtItsOpacityAndDropsItsTransform)
{
    QImage image = canvasImage();
    {
        QPainter painter(&image);
        Canvas canvas(painter);
        canvas.beginLayer(0.5);
        canvas.translate(10, 10);
        // Two overlapping squares in one layer: the overlap must not be darker than the rest.
        canvas->fillRect(QRectF(0, 0, 40, 40), Qt::black);
        // In image pixels the squares cover 10 to 50 and 30 to 70, so (15, 15) is in one of them
        // and (35, 35) in both.
        canvas->fillRect(QRectF(20, 20, 40, 40), Qt::black);
        canvas.endLayer();
        canvas->fillRect(QRectF(0, 0, 5, 5), Qt::red); // the layer's translation is gone
    }
    EXPECT_NEAR(qAlpha(image.pixel(15, 15)), 128, 1);
    // Black laid twice at half opacity would reach about 191 in the overlap instead of 128.
    EXPECT_EQ(qAlpha(image.pixel(35, 35)), qAlpha(image.pixel(15, 15)));
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(90, 90)), 0);
}

TEST(CanvasLayer, OpacityIsClampedAndModesApply)
{
    struct Case {
        double opacity;
        int alpha;
    } cases[] = {{1.4, 255}, {-0.2, 0}, {std::nan(""), 0}};
    for (const auto &c : cases) {
        QImage image = canvasImage(10, 10);
        QPainter painter(&image);
        Canvas canvas(painter);
        {
            LayerScope layer(canvas, c.opacity);
            canvas->fillRect(QRectF(0, 0, 10, 10), Qt::blue);
        }
        // The layer has already been laid down at the end of the block above; the painter must
        // finish before the pixel is read.
        painter.end();
        EXPECT_EQ(qAlpha(image.pixel(5, 5)), c.alpha) << c.opacity;
    }
    QImage image = canvasImage(10, 10);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        Canvas canvas(painter);
        // The mode applies when the layer is laid down: its black left half erases the white
        // below, and its empty right half leaves the white alone. Being declared last, the layer
        // ends before the canvas and the painter do.
        LayerScope layer(canvas, 1, QPainter::CompositionMode_DestinationOut);
        canvas->fillRect(QRectF(0, 0, 5, 10), Qt::black);
    }
    EXPECT_EQ(qAlpha(image.pixel(2, 5)), 0);
    EXPECT_EQ(image.pixel(7, 5), qRgb(255, 255, 255));
}

TEST(CanvasLayer, HonoursDevicePixelRatioAndTheOuterClip)
{
    QImage image = canvasImage(200, 200);
    image.setDevicePixelRatio(2);
    {
        QPainter painter(&image);
        Canvas canvas(painter);
        canvas.clip(QRectF(0, 0, 50, 100));
        canvas.clip(QRectF(25, 0, 75, 100)); // intersects: only 25..50 remains
        LayerScope layer(canvas, 1);
        canvas->fillRect(QRectF(0, 0, 100, 100), Qt::green);
    }
    // At ratio 2 the remaining clip of 25 to 50 covers pixels 50 to 100, so 40 and 110 lie outside
    // and 60 inside.
    EXPECT_EQ(qAlpha(image.pixel(40, 100)), 0);
    EXPECT_EQ(qAlpha(image.pixel(60, 100)), 255);
    EXPECT_EQ(qAlpha(image.pixel(110, 100)), 0);
}

// Layers reuse memory from one to the next: a later layer starts clear, and layers open at once,
// also of another canvas drawn inside one (a kept picture drawn mid-layer), never share it.
TEST(CanvasLayer, ReusedMemoryStartsClearAndOpenLayersNeverShareIt)
{
    QImage outer(40, 30, QImage::Format_ARGB32_Premultiplied);
    outer.fill(Qt::white);
    QPainter p(&outer);
    Canvas canvas(p);
    {
        // Laid at no opacity: its red stays in its memory, not on the picture.
        LayerScope first(canvas, 0);
        canvas.painter().fillRect(QRectF(0, 0, 40, 30), QColor(255, 0, 0));
    }
    canvas.beginLayer(1);
    // Nothing drawn: were the first layer's red still in its memory, it would land now.
    QImage inner(40, 30, QImage::Format_ARGB32_Premultiplied);
    inner.fill(Qt::transparent);
    {
        QPainter q(&inner);
        Canvas innerCanvas(q);
        // Opened while the outer canvas's layer is still open, so the two need separate memory at
        // the same moment.
        LayerScope nested(innerCanvas, 1);
        innerCanvas.painter().fillRect(QRectF(0, 0, 20, 30), QColor(0, 0, 255));
    }
    canvas.painter().fillRect(QRectF(20, 0, 20, 30), QColor(0, 255, 0));
    canvas.endLayer();
    p.end();
    // Red here would be left over from the first layer; blue would have leaked from the inner
    // canvas.
    EXPECT_EQ(outer.pixel(5, 5), qRgb(255, 255, 255)) << "the second layer started clear";
    EXPECT_EQ(outer.pixel(30, 5), qRgb(0, 255, 0));
    EXPECT_EQ(inner.pixel(5, 5), qRgb(0, 0, 255)) << "the inner canvas's layer kept its own memory";
    EXPECT_EQ(qAlpha(inner.pixel(30, 5)), 0);
    // Drops the kept memory so that it does not outlive this test.
    Canvas::releaseLayerMemory();
}

TEST(Blur, SpreadsAShapeSymmetricallyAndKeepsItsMass)
{
    for (double sigma : {2.0, 30.0}) { // the second runs downsampled
        QImage image = canvasImage(400, 400);
        {
            QPainter painter(&image);
            QPainterPath square = newPath();
            square.addRect(150, 150, 100, 100);
            softFill(painter, square, QColor(0, 0, 0), sigma);
        }
        // A square blurred by a Gaussian: the product of two differences of error functions.
        auto spread = [sigma](double x) {
            return 0.5 * (std::erf((250 - x) / (sigma * M_SQRT2)) - std::erf((150 - x) / (sigma * M_SQRT2)));
        };
        // The 0.5 samples pixel centres. For sigma 2 at (150, 200), just inside the left edge,
        // spread is about 0.599 across and 1 down, which gives an alpha of about 153.
        auto expected = [&](int x, int y) { return 255 * spread(x + 0.5) * spread(y + 0.5); };
        for (auto [x, y] : {std::pair{200, 200}, {150, 200}, {130, 130}, {249, 200}, {120, 170}})
            EXPECT_NEAR(qAlpha(image.pixel(x, y)), expected(x, y), 6) << sigma << " at " << x << "," << y;
        // The blur must end outright rather than fade for ever: nothing may remain at pixel 139
        // for sigma 2, or 27 for sigma 30.
        EXPECT_EQ(qAlpha(image.pixel(150 - int(4 * sigma) - 3, 200)), 0) << sigma;
        double mass = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                mass += qAlpha(image.pixel(x, y)) / 255.0;
        // The square covers 100 × 100 = 10000 pixels. The 150 pixels around it are five times the
        // larger sigma, so the picture's border cuts off next to nothing.
        EXPECT_NEAR(mass, 10000, 300) << sigma;
    }
}

TEST(Geometry, ArcsAndSweepsTurnClockwiseOnScreen)
{
    QPainterPath p = newPath();
    addArc(p, QRectF(-10, -10, 20, 20), 0, M_PI / 2, true);
    EXPECT_NEAR(p.elementAt(0).x, 10, 1e-9);
    EXPECT_NEAR(p.currentPosition().x(), 0, 1e-9);
    EXPECT_NEAR(p.currentPosition().y(), 10, 1e-9); // a quarter turn clockwise from +x lands below the centre

    QImage image = canvasImage(100, 100);
    {
        QPainter painter(&image);
        // The stops at 0.25 and 0.2501 make a nearly hard edge. Pixel (60, 90) lies about 76°
        // clockwise from +x, or 0.21 of a turn, hence red; (60, 10) lies at about 0.79, hence
        // blue. A counterclockwise sweep would swap them.
        painter.fillRect(image.rect(), sweepGradient(QPointF(50, 50), 0, {{0, Qt::red}, {0.25, Qt::red}, {0.2501, Qt::blue}, {1, Qt::blue}}));
    }
    EXPECT_GT(qRed(image.pixel(60, 90)), 200);  // just clockwise of +x (below the centre, right side)
    EXPECT_GT(qBlue(image.pixel(60, 10)), 200); // above the centre is three quarters round
}

TEST(TextBlock, FractionalSizesLetterSpacingAndLineHeight)
{
    TextStyle style;
    style.size = 20;
    const double w20 = TextBlock::layout(QStringLiteral("Hello"), style).size().width();
    style.size = 20.5;
    const double w205 = TextBlock::layout(QStringLiteral("Hello"), style).size().width();
    // Rounding 20.5 down to 20 would give equal widths, and rounding it up to 21 about 1.05 times
    // the width; these two bounds rule out both.
    EXPECT_GT(w205, w20);
    EXPECT_LT(w205, w20 * 1.05);
    style.letterSpacing = 2;
    // Five letters with 2 extra each add 10, the last letter included.
    EXPECT_NEAR(TextBlock::layout(QStringLiteral("Hello"), style).size().width(), w205 + 10, 0.6);
    style.letterSpacing = 0;
    style.lineHeight = 1.5;
    const TextBlock two = TextBlock::layout(QStringLiteral("one\ntwo"), style);
    EXPECT_EQ(two.lineCount(), 2);
    EXPECT_NEAR(two.size().height(), 2 * 1.5 * 20.5, 0.01);
}

TEST(TextBlock, MaxLinesEndsWithAnEllipsisWithinTheWidth)
{
    TextStyle style;
    style.size = 16;
    style.maxLines = 2;
    const QString text = QStringLiteral("A long message that needs far more than two lines at this width to be shown whole");
    const TextBlock block = TextBlock::layout(text, style, 150);
    EXPECT_TRUE(block.cut());
    EXPECT_EQ(block.lineCount(), 2);
    EXPECT_LE(block.longestLine(), 150.01);
    // Zero means no limit, not no lines.
    style.maxLines = 0;
    EXPECT_GT(TextBlock::layout(text, style, 150).lineCount(), 2);
}

TEST(TextBlock, MarkupIsShownAsPlainText)
{
    TextStyle style;
    style.size = 16;
    const double plain = TextBlock::layout(QStringLiteral("<b>hi</b>"), style).size().width();
    const double bare = TextBlock::layout(QStringLiteral("hi"), style).size().width();
    EXPECT_GT(plain, bare * 2); // the tags are characters on the line, not formatting
}
