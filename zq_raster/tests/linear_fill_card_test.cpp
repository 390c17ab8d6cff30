// A card's gradient filled through our own coverage looks as Qt fills it; where it cannot be filled so,
// nothing is drawn and Qt is left to it.

#include "zq_raster/raster.h"
#include "zq_raster/tests/literal_and_ours.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace zq;
using namespace zq::kit;

namespace {

// Checks that linearFill paints a rounded card as Qt's own gradient fill does, to within one level
// a channel well inside its edge, and that it declines and changes nothing when one colour is
// translucent. filled paints a case on a fresh backdrop, by linearFill or by Qt, and passes back
// whether linearFill drew. insideDifference rebuilds the same placement to pick the inner pixels,
// while closeness is handed the whole pictures. Literal drawing is a shared switch, so the last
// test turns it off again.
const QSize kSize(360, 240);

QImage backdrop()
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x / 3, 90 + y / 4, 160));
    return image;
}

QPainterPath card()
{
    // Centred on the origin, so filled turns and scales the card about its own middle. At a scale
    // of 1.9 it is 260 * 1.9 = 494 pixels wide, and the 360 pixel picture cuts off its sides.
    QPainterPath p;
    p.addRoundedRect(QRectF(-130, -60, 260, 120), 24, 24);
    return p;
}

struct Case {
    const char *name;
    double turn;   // degrees
    double scale;
    QPointF from, to;  // the gradient's ends
    QColor top, bottom;
};

// Fills the card about the middle of the picture, by Qt or by linearFill (true when it drew).
QImage filled(const Case &c, bool ours, bool *drew = nullptr)
{
    QImage image = backdrop();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(180.37, 120.61);
    p.rotate(c.turn);
    p.scale(c.scale, c.scale);
    QLinearGradient g(c.from, c.to);
    g.setColorAt(0, c.top);
    g.setColorAt(1, c.bottom);
    const bool done = ours && linearFill(p, card(), g);
    // Stored before the fallback below, so it tells of linearFill alone; the picture gets its card
    // either way.
    if (drew)
        *drew = done;
    if (!done)
        p.fillPath(card(), g);
    return image;
}

// The largest difference of any channel over the pixels well inside the card (its edge is
// smoothed alike but not bit for bit).
int insideDifference(const QImage &a, const QImage &b, const Case &c)
{
    // These steps must match those in filled, in the same order, or the inner outline would stray
    // over the rim.
    QTransform t;
    t.translate(180.37, 120.61);
    t.rotate(c.turn);
    t.scale(c.scale, c.scale);
    QPainterPath inner;
    // Drawn in by 4 units all round, corners too, since 24 - 4 = 20 keeps their centres. At the
    // smallest scale tested, 0.9, the margin is still 3.6 pixels.
    inner.addRoundedRect(QRectF(-126, -56, 252, 112), 20, 20);
    const QPainterPath onDevice = t.map(inner);
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!onDevice.contains(QPointF(x + 0.5, y + 0.5)))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace

TEST(LinearFillCard, LooksAsQtFillsIt)
{
    const QList<Case> cases = {
        {"upright card", 0, 1, {0, -60}, {0, 60}, QColor(0xFFFDF9), QColor(0xFFFBF2)},
        {"card turned by a hair", -0.7, 1.9, {0, -60}, {0, 60}, QColor(0xFFFDF9), QColor(0xFFFBF2)},
        {"steep colours, turned the other way", 0.8, 1.3, {0, -60}, {0, 60}, QColor(0x204080), QColor(0xF0C040)},
        {"sideways gradient, turned far", 33, 0.9, {-130, 0}, {130, 0}, QColor(0xE8607D), QColor(0x8EB8FF)},
        {"gradient shorter than the card", 5, 1.1, {0, -20}, {0, 20}, QColor(Qt::black), QColor(Qt::white)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool drew = false;
        const QImage ours = filled(c, true, &drew), qt = filled(c, false);
        EXPECT_TRUE(drew);
        EXPECT_LE(insideDifference(ours, qt, c), 1);
        const zq::testing::Closeness near = zq::testing::closeness(ours, qt);
        EXPECT_LE(near.mean, 0.05) << near.text().toStdString();
        EXPECT_LE(near.farShare, 0.001) << near.text().toStdString();
    }
}

TEST(LinearFillCard, LeavesToQtWhatItCannotFill)
{
    const Case c{"translucent", -0.7, 1.9, {0, -60}, {0, 60}, QColor(255, 250, 240, 200), QColor(0xFFFBF2)};
    // Starts true, so the check below passes only if linearFill itself returned false.
    bool drew = true;
    const QImage before = backdrop();
    QImage image = backdrop();
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(c.from, c.to);
        g.setColorAt(0, c.top);
        g.setColorAt(1, c.bottom);
        drew = linearFill(p, card(), g);
    }
    EXPECT_FALSE(drew);
    EXPECT_EQ(image, before);

    setLiteralDrawing(true);
    filled({"literal", -0.7, 1.9, {0, -60}, {0, 60}, QColor(0xFFFDF9), QColor(0xFFFBF2)}, true, &drew);
    // Switched off before the check, so that no later test inherits literal drawing.
    setLiteralDrawing(false);
    EXPECT_FALSE(drew);
}
