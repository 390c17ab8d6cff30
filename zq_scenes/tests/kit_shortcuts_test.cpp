// Each kit helper that takes a shortcut (a kept picture, a reduced resolution, a blend kept on the
// drawing thread) against its literal drawing, under a plain, a zoomed and a rotated transform.
#include "zq_scenes/cinema_a/faint.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_scenes/tests/literal_drawing.h"

#include "zq_paint/geometry.h"
#include "zq_testing/test_paths.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace zq;
using namespace zq::kit;

namespace {

// Shared by the drawings and the bare background, which must match in size to be compared. Its
// middle, (180, 120), is the point the zoomed and rotated transforms turn about.
const QSize kSize(360, 240);

struct Helper {
    const char *name;
    std::function<void(const Shot &)> draw;
};

struct Turn {
    const char *name;
    QTransform transform;
};

// The radius is in the box's own units, so 30 on the 100 × 60 box of "soft 60" rounds its short
// sides into half circles.
QPainterPath roundedBox(QRectF box, double radius)
{
    QPainterPath p = newPath();
    p.addRoundedRect(box, radius, radius);
    return p;
}

// Makes a fresh picture on each call, because literalAndKept draws the same helper both ways and
// neither result may carry over into the other. The title and detail are there for helpers that
// take the whole shot rather than its canvas alone.
QImage drawHelper(const Helper &helper, const QTransform &transform)
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x24, 0x40));
    QPainter painter(&image);
    painter.setTransform(transform);
    Canvas canvas(painter);
    helper.draw(Shot{.canvas = canvas,
                     .size = QSizeF(kSize),
                     .title = QStringLiteral("Sky lanterns"),
                     .detail = QStringLiteral("A little message to you, with love")});
    return image;
}

} // namespace

// Crosses eleven helpers with three transforms, so 33 pairs of pictures are compared.
TEST(KitShortcuts, EachHelperLooksAsItsLiteralDrawing)
{
    // The lambdas for words and the note card hold this by reference, so it has to outlive the
    // table.
    const QColor ink = rgb(0x302020);
    const Helper helpers[] = {
        {"glow", [](const Shot &s) { glow(s.canvas, rgb(0xFFAA54, 0.6), 180, 120, 40); }},
        {"small glow", [](const Shot &s) { glow(s.canvas, rgb(0xD6EC96, 0.55), 181.3, 120.6, 3.2); }},
        {"wide glow", [](const Shot &s) { glow(s.canvas, rgb(0xFFE9C4, 0.3), 150, 110, 190); }},
        {"sparkle", [](const Shot &s) { sparkle(s.canvas, rgb(0xFFF4C0, 0.9), 180.4, 119.7, 14); }},
        {"soft 8", [](const Shot &s) { soft(s.canvas, roundedBox({120, 80, 120, 80}, 16), rgb(0xE0A0C0, 0.8), 8); }},
        {"soft 60", [](const Shot &s) { soft(s.canvas, roundedBox({130, 90, 100, 60}, 30), rgb(0xF0D080, 0.9), 60); }},
        {"vignette", [](const Shot &s) { vignette(s, rgb(0x060516), 0.7); }},
        {"paper", [](const Shot &s) { paper(s.canvas, {180, 120}, 220, 140, {.edge = rgb(0xC89060)}); }},
        {"words at 0.5", [&](const Shot &s) { words(s, {180, 120}, ink, 300, 170, 0.5); }},
        {"words at 1", [&](const Shot &s) { words(s, {180, 120}, ink, 300, 170, 1); }},
        {"note card", [&](const Shot &s) { noteCard(s, {180, 120}, ink, 0.8, 190, 330, 0.7); }},
    };
    // The last call acts first on a point: the middle is moved to the origin, scaled or turned
    // there, and moved back. Zoomed, (180, 120) stays put and (230, 120) goes to (250, 120).
    QTransform zoomed, rotated;
    zoomed.translate(180, 120);
    zoomed.scale(1.4, 1.4);
    zoomed.translate(-180, -120);
    rotated.translate(180, 120);
    rotated.rotateRadians(0.35);
    rotated.scale(1.2, 1.2);
    rotated.translate(-180, -120);
    const Turn turns[] = {{"plain", QTransform()}, {"zoomed", zoomed}, {"rotated", rotated}};

    // Must have the same colour as drawHelper's fill. Without this check, a helper that drew
    // nothing either way would count as a perfect match.
    QImage background(kSize, QImage::Format_ARGB32_Premultiplied);
    background.fill(QColor(0x20, 0x24, 0x40));
    const QString folder = zq::testing::outputDir("scenes");
    for (const Helper &helper : helpers)
        for (const Turn &turn : turns) {
            const auto [literal, kept] = zq::testing::literalAndKept([&] { return drawHelper(helper, turn.transform); });
            const zq::testing::Closeness c = zq::testing::closeness(kept, literal);
            EXPECT_NE(literal, background) << helper.name << " " << turn.name << ": draws nothing";
            EXPECT_TRUE(c.close()) << helper.name << " " << turn.name << ": " << c.text().toStdString();
            // Only a failing pair is saved, with spaces in its name made hyphens, as in
            // "kit-small-glow-zoomed".
            if (!c.close())
                zq::testing::saveApart(folder + QStringLiteral("/kit-%1-%2").arg(QString::fromLatin1(helper.name).replace(u' ', u'-'),
                                                                                 QString::fromLatin1(turn.name)),
                                       literal, kept);
        }
    // Empties the shared store, so pictures kept here take no room in, and are not reused by,
    // tests run later in the same process.
    SceneSprites::clear();
}

// A faint fill drawn without anti-aliasing stays within a few levels of the anti-aliased one: light
// washes up to 0.13 over the pale backdrops, and up to 0.05 over the dark ones.
TEST(FaintFill, KeepsWithinAFewLevelsOfTheSmoothFill)
{
    // A thin wedge 750 long from (360, 380). With y pointing down, the negative angles aim it
    // upwards, and its far corners, near (488, -359) and (561, -343), lie above the picture, so
    // the long slanted sides are what gets compared.
    const QPainterPath ray = kit::polygon({{360, 380}, {360 + 750 * std::cos(-1.4), 380 + 750 * std::sin(-1.4)},
                                           {360 + 750 * std::cos(-1.3), 380 + 750 * std::sin(-1.3)}});
    struct Case {
        QColor under;
        double alpha;
    };
    // An edge pixel can differ by at most the alpha times the gap between light and backdrop. At
    // 0.13 over 0x8E7CC3 that is about 15 levels in red (0.13 × 113), and at 0.05 over 0x05030A
    // about 12 (0.05 × 250).
    for (const Case &c : {Case{QColor(0xF0A3B4), 0.13}, Case{QColor(0xCFF1EE), 0.1}, Case{QColor(0x8E7CC3), 0.13},
                          Case{QColor(0x1C1228), 0.05}, Case{QColor(0x05030A), 0.05}}) {
        auto draw = [&](bool literal) {
            QImage image(720, 450, QImage::Format_ARGB32_Premultiplied);
            image.fill(c.under);
            QPainter painter(&image);
            // Moves the wedge's corners off whole pixels: x = 360 becomes 364.68.
            painter.scale(1.013, 1.013);
            Canvas canvas(painter);
            // Named so that it lives until the lambda returns; an unnamed temporary would be gone
            // before the fill is drawn.
            const LiteralDrawing drawing(literal);
            kit::faintFill(canvas, ray, rgb(0xFFF6DA, c.alpha));
            return image;
        };
        const QImage smooth = draw(true), plain = draw(false);
        // If both calls took the same path, the limits below would hold without testing anything.
        EXPECT_NE(smooth, plain);
        // Alpha is left out because the backdrop is opaque and stays so under the fill.
        const zq::testing::PictureDifference d = zq::testing::pictureDifference(smooth, plain, {.alpha = false});
        EXPECT_LE(d.farShare, 1e-4) << c.under.name().toStdString() << " " << c.alpha;
        EXPECT_LE(d.mean, 0.1);
    }
}
