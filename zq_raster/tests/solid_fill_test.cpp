// Solid fills and strokes rendered by our scan converter and blended straight into the picture
// look as Qt draws them; where they cannot be drawn that way nothing is drawn and Qt is left to it.

#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <gtest/gtest.h>

using namespace zq;
using namespace zq::kit;

namespace {

// The turn in turns() and the shapes below are laid out for this size: (160, 110) is its middle,
// and the shape meant to run past the edges spans -40 to 360 across and -30 to 250 down.
const QSize kSize(320, 220);

QImage backdrop()
{
    return zq::testing::gradedBackdrop(kSize);
}

// Ten corners, 36 degrees apart, alternate between the two radii. The first lies at -90 degrees,
// which is straight up since y grows downwards: with c (150, 110) and outer 100 it is (150, 10).
QPainterPath star(QPointF c, double outer, double inner)
{
    QPainterPath p;
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI * i / 5 - M_PI / 2, r = i % 2 ? inner : outer;
        const QPointF at = c + QPointF(r * std::cos(a), r * std::sin(a));
        i == 0 ? p.moveTo(at) : p.lineTo(at);
    }
    p.closeSubpath();
    return p;
}

struct Turn {
    const char *name;
    QTransform transform;
};

// Built on the first call and kept, so the reference stays valid for every loop that walks it.
const QList<Turn> &turns()
{
    static const QList<Turn> all = [] {
        QTransform zoomed, turned;
        // The call made last acts on a point first, so the shift is not scaled and stays a
        // fraction of a device pixel: (100, 100) goes to (170.37, 170.61). Edges on whole
        // coordinates thus land between pixels.
        zoomed.translate(0.37, 0.61);
        zoomed.scale(1.7, 1.7);
        // Moving the middle of the picture to the origin and back keeps (160, 110) in place while
        // the shape is stretched unevenly and then turned about it.
        turned.translate(160, 110);
        turned.rotate(17);
        turned.scale(0.8, 1.1);
        turned.translate(-160, -110);
        return QList<Turn>{{"plain", QTransform()}, {"zoomed", zoomed}, {"turned", turned}};
    }();
    return all;
}

} // namespace

// Each shape is filled in each colour under each transform, 45 pictures in all, once by Qt and
// once by solidFill over the same backdrop.
TEST(SolidFill, LooksAsQtFillsIt)
{
    QPainterPath ring; // odd-even: a hole
    ring.addEllipse(QPointF(160, 110), 90, 70);
    ring.addEllipse(QPointF(170, 105), 40, 30);
    QPainterPath wound = star(QPointF(150, 110), 100, 40);
    wound.addPath(star(QPointF(180, 120), 60, 25));
    // The two stars overlap and run the same way round, so their windings add up to 2 there. This
    // rule keeps the overlap filled where odd-even would leave a hole.
    wound.setFillRule(Qt::WindingFill);
    QPainterPath dots;
    // The remainders scatter the centres over 12 to 311 by 10 to 209, so without a transform no
    // dot is cut by the edge. Dot 6, for instance, sits at (30, 32).
    for (int i = 0; i < 40; ++i)
        dots.addEllipse(QPointF(12 + (i * 53) % 300, 10 + (i * 37) % 200), 4.3, 4.3);
    QPainterPath past; // reaches past every edge of the picture
    past.addRoundedRect(QRectF(-40, -30, 400, 280), 60, 60);
    QPainterPath curve;
    curve.moveTo(20, 200);
    curve.cubicTo(60, -80, 260, 320, 300, 20);
    curve.lineTo(300, 200);
    curve.closeSubpath();
    const struct {
        const char *name;
        QPainterPath path;
    } shapes[] = {{"ring", ring}, {"wound stars", wound}, {"dots", dots}, {"past the edges", past}, {"curve", curve}};
    const QColor colours[] = {QColor(250, 200, 120), QColor(120, 220, 255, 110), QColor(255, 255, 255, 12)};
    for (const auto &shape : shapes)
        for (const QColor &colour : colours)
            for (const Turn &turn : turns()) {
                // ours is copied before anything is painted, so both pictures start from the same
                // pixels. Painting on one detaches it from the other.
                QImage qt = backdrop(), ours = qt;
                {
                    // The inner scope ends the painter before its image is read.
                    QPainter p(&qt);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setTransform(turn.transform);
                    p.fillPath(shape.path, colour);
                }
                bool drawn = false;
                {
                    QPainter p(&ours);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setTransform(turn.transform);
                    drawn = solidFill(p, shape.path, colour);
                }
                const std::string name = std::string(shape.name) + " " + turn.name + " alpha " + std::to_string(colour.alpha());
                ASSERT_TRUE(drawn) << name;
                const zq::testing::Closeness c = zq::testing::closeness(qt, ours);
                // Curves are cut into lines a little apart from Qt's: tiny dots differ most, at their rims.
                EXPECT_LE(c.mean, 0.1) << name << ": " << c.text().toStdString();
                EXPECT_TRUE(c.close()) << name << ": " << c.text().toStdString();
            }
}

// Rectangles on whole pixels have no rims: every pixel must be Qt's to the level, whichever width
// of run the blend takes in one go.
TEST(SolidFill, BlendsAsQtDoesToTheLevel)
{
    // The widths lie below, at and just past 4 and 8, and two long ones leave a remainder: 37 is
    // four eights and 5 over. The widest ends at x 306, still inside the picture.
    for (const int width : {1, 3, 4, 7, 8, 9, 37, 301})
        for (const QColor &colour : {QColor(120, 220, 255, 110), QColor(10, 20, 30, 1), QColor(255, 255, 255, 254)}) {
            QPainterPath rect;
            rect.addRect(5, 7, width, 9);
            QImage qt = backdrop(), ours = qt;
            {
                QPainter p(&qt);
                p.setRenderHint(QPainter::Antialiasing);
                p.fillPath(rect, colour);
            }
            {
                QPainter p(&ours);
                p.setRenderHint(QPainter::Antialiasing);
                ASSERT_TRUE(solidFill(p, rect, colour));
            }
            EXPECT_EQ(qt, ours) << "width " << width << " alpha " << colour.alpha();
        }
}

// The ellipses span x 20 to 100 and 180 to 280, so they share no pixel. Translucent parts that
// overlapped would be blended twice if laid singly, and the pictures could not be equal.
TEST(SolidFill, ShapesApartAreRenderedOneByOneAsOne)
{
    QPainterPath a, b;
    a.addEllipse(QPointF(60, 60), 40, 30);
    b.addEllipse(QPointF(230, 150), 50, 40);
    QPainterPath both = a;
    both.addPath(b);
    QImage whole = backdrop(), apart = whole;
    {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        ASSERT_TRUE(solidFill(p, both, QColor(255, 120, 90, 140)));
    }
    {
        QPainter p(&apart);
        p.setRenderHint(QPainter::Antialiasing);
        ASSERT_TRUE(solidFill(p, both, QColor(255, 120, 90, 140), {a, b}));
    }
    EXPECT_EQ(whole, apart);
}

TEST(SolidFill, LeavesToQtWhatItCannotBlendAsQtDoes)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(100, 100), 50, 50);
    QPainterPath round;
    round.addEllipse(QRectF(0, 0, 120, 120));
    const struct {
        const char *name;
        // The lambdas have different types, one of them capturing round, so a common wrapper is
        // needed to hold them in one array.
        std::function<void(QPainter &)> set;
    } cases[] = {
        {"another composition", [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Plus); }},
        {"an opacity", [](QPainter &p) { p.setOpacity(0.5); }},
        {"no anti-aliasing", [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing, false); }},
        {"a round clip", [&](QPainter &p) { p.setClipPath(round); }},
        {"the literal drawing", [](QPainter &) { setLiteralDrawing(true); }},
    };
    for (const auto &c : cases) {
        QImage image = backdrop();
        const QImage before = image;
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            c.set(p);
            // A failed expectation lets the loop go on to the reset below. An assertion would
            // leave the test with literal drawing still switched on for the tests after it.
            EXPECT_FALSE(solidFill(p, disc, QColor(200, 90, 60))) << c.name;
        }
        // This setting outlives the painter, unlike the other cases' changes, so it has to be
        // undone by hand.
        setLiteralDrawing(false);
        EXPECT_EQ(image, before) << c.name << ": drew something";
    }
    // A rectangular clip is kept to.
    QImage clipped = backdrop();
    {
        QPainter p(&clipped);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(QRect(0, 0, 100, 220));
        ASSERT_TRUE(solidFill(p, disc, QColor(200, 90, 60)));
    }
    // The disc spans x 50 to 150 and the clip ends before column 100, so the disc's right half
    // must leave no trace in columns 100 to 319.
    EXPECT_EQ(clipped.copy(100, 0, 220, 220), backdrop().copy(100, 0, 220, 220));
    // This pixel is inside both the disc and the clip. Without it, a fill that drew nothing would
    // pass the check above.
    EXPECT_NE(clipped.pixel(90, 100), backdrop().pixel(90, 100));
}

TEST(SolidOutline, IsTheStrokeQtDraws)
{
    QPainterPath path;
    path.moveTo(30, 180);
    path.cubicTo(60, 20, 200, 240, 290, 40);
    path.lineTo(250, 30);
    // Each pen has its own cap, join and opacity. The translucent ones would show a place where
    // the stroke was laid twice.
    const QPen pens[] = {QPen(QColor(250, 230, 200), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                         QPen(QColor(90, 200, 160, 120), 14, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin),
                         QPen(QColor(255, 255, 255, 60), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)};
    for (const QPen &pen : pens)
        for (const Turn &turn : turns()) {
            QImage qt = backdrop(), ours = qt;
            {
                QPainter p(&qt);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(turn.transform);
                p.strokePath(path, pen);
            }
            {
                QPainter p(&ours);
                p.setRenderHint(QPainter::Antialiasing);
                p.setTransform(turn.transform);
                // The outline is asked for once the transform is set and filled under that same
                // transform. It carries no colour, so the pen's is handed to the fill.
                const QPainterPath outline = solidOutline(p, path, pen);
                ASSERT_FALSE(outline.isEmpty());
                ASSERT_TRUE(solidFill(p, outline, pen.color()));
            }
            const zq::testing::Closeness c = zq::testing::closeness(qt, ours);
            const std::string name = std::string(turn.name) + " width " + std::to_string(pen.widthF());
            EXPECT_LE(c.mean, 0.1) << name << ": " << c.text().toStdString();
            EXPECT_TRUE(c.close()) << name << ": " << c.text().toStdString();
        }
    // A pen of a device pixel or so, or dashed, is Qt's to draw.
    QImage image = backdrop();
    // This painter has no transform, so pen widths are device pixels. The dashed pen is 6 wide, so
    // that its dashes and not its width are what is refused.
    QPainter p(&image);
    EXPECT_TRUE(solidOutline(p, path, QPen(Qt::white, 1.2)).isEmpty());
    EXPECT_TRUE(solidOutline(p, path, QPen(Qt::white, 6, Qt::DashLine)).isEmpty());
}
