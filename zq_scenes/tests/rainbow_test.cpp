#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/sheet.h"

#include "zq_scenes/tests/literal_drawing.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"
#include "zq_raster/raster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

// The wide glow, worked out at the device's pixels and kept, is the kit's glow as Qt draws it
// literally, above the row that hides it and nowhere below, and nowhere on the pixels the caller
// covers: at the stage's scale, a doubled one off whole pixels, a faint glow and a bright one that
// passes white, cut by the picture's edges.
TEST(WideGlow, IsTheLiteralGlowAboveTheHiddenRows)
{
    struct Case {
        double scale;
        QPointF shift;
        QPointF centre;
        double r;
        double strength;
        double hiddenBelow; // stage row
        QRect covered = {}; // device pixels
        double ratio = 1;   // the picture's device pixel ratio
        QRect clip = {};    // the painter's, in device pixels
        QRgb tone = 0xFFFFFF;
    };
    const QList<Case> cases = {
        {1, {0, 0}, {300, 200}, 120, 24 / 255.0, INFINITY},
        {2.07, {0.37, -3.2}, {150, 110}, 60, 24 / 255.0, 150.4},
        {1.5, {0.5, 0.25}, {40, 60}, 90, 128 / 255.0, 170},
        {1.2, {0, 0}, {200, 130}, 100, 24 / 255.0, INFINITY, QRect(90, 60, 250, 110)},
        // Added by hand into the picture: its pixel ratio and the painter's clip must hold.
        {1.03, {1.5, 0.5}, {120, 80}, 70, 128 / 255.0, 120, QRect(150, 40, 60, 50), 2, QRect(20, 30, 400, 250)},
        {1.03, {1.5, 0.5}, {120, 80}, 70, 128 / 255.0, 120, QRect(150, 40, 60, 50), 2, QRect(20, 30, 400, 250), 0xFFE2A0},
        {1, {0, 0}, {300, 200}, 120, 24 / 255.0, INFINITY, {}, 1, {}, 0x8FD0FF},
    };
    for (const Case &c : cases) {
        auto draw = [&](bool literal) {
            SceneSprites::clear();
            setLiteralDrawing(literal);
            QImage image(480, 320, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xBFE3F7));
            image.setDevicePixelRatio(c.ratio);
            QPainter painter(&image);
            if (!c.clip.isEmpty())
                painter.setClipRect(QRectF(c.clip.topLeft() / c.ratio, c.clip.size() / c.ratio));
            painter.translate(c.shift);
            painter.scale(c.scale, c.scale);
            const QColor light = rgb(int(c.tone), c.strength);
            if (literal) {
                Canvas canvas(painter);
                kit::glow(canvas, light, c.centre.x(), c.centre.y(), c.r);
            } else {
                Hints hidden;
                hidden.covered = {c.covered};
                hidden.floorFrom = c.hiddenBelow;
                EXPECT_TRUE(addWideGlow(painter, light, c.centre, c.r, hidden, &SceneSprites::store())) << "scale " << c.scale;
            }
            painter.end();
            setLiteralDrawing(false);
            return image;
        };
        QImage literal = draw(true), own = draw(false);
        if (!c.covered.isEmpty()) {
            QImage untouched(c.covered.size(), QImage::Format_ARGB32_Premultiplied);
            untouched.fill(QColor(0xBFE3F7));
            EXPECT_EQ(own.copy(c.covered), untouched) << "scale " << c.scale;
            // What the caller paints over them next.
            for (QImage *image : {&literal, &own}) {
                image->setDevicePixelRatio(1);
                QPainter(image).fillRect(c.covered, Qt::black);
            }
        }
        const double row = std::ceil(c.ratio * (c.shift.y() + c.scale * c.hiddenBelow));
        const int shown = std::isfinite(row) ? std::clamp(int(row), 0, 320) : 320;
        const zq::testing::Closeness near = zq::testing::closeness(literal.copy(0, 0, 480, shown), own.copy(0, 0, 480, shown));
        // Strengths on the kit's steps of four levels: only the light's rounding and its centre's
        // whole pixel are left.
        EXPECT_LE(near.mean, 0.15) << "scale " << c.scale << ": " << near.text().toStdString();
        EXPECT_EQ(near.farShare, 0) << "scale " << c.scale << ": " << near.text().toStdString();
        if (shown < 320) {
            QImage untouched(480, 320 - shown, QImage::Format_ARGB32_Premultiplied);
            untouched.fill(QColor(0xBFE3F7));
            EXPECT_EQ(own.copy(0, shown, 480, 320 - shown), untouched) << "scale " << c.scale;
        }
    }
}

// The glow worked out where it is added is the kit's glow as Qt draws it literally, above the
// row that hides it and nowhere below: a faint white light laid as rings, a bright coloured one
// pixel by pixel that passes white, on a picture of pixel ratio 2 off whole pixels, and cut by the
// picture's edges.
TEST(BrighteningGlow, IsTheLiteralGlowAboveTheHiddenRows)
{
    struct Case {
        const char *name;
        double ratio; // the picture's device pixel ratio
        double scale;
        QPointF shift;
        QPointF centre;
        double r;
        QColor light;
        double hiddenBelow; // stage row
    };
    const QList<Case> cases = {
        {"faintRings", 1, 2, {0, 0}, {120, 80}, 150, rgb(0xFFFFFF, 24 / 255.0), INFINITY},
        {"faintRingsCut", 1, 2.07, {0.37, -3.2}, {110, 75}, 150, rgb(0xFFFFFF, 20 / 255.0), 120.4},
        {"brightColour", 1, 1.5, {0.5, 0.25}, {40, 60}, 90, rgb(0xFFF1B8, 128 / 255.0), 170},
        {"ratioTwo", 2, 1.013, {3.3, 1.7}, {120, 70}, 60, rgb(0xFFE2A0, 140 / 255.0), 95.5},
    };
    for (const Case &c : cases) {
        auto draw = [&](bool literal) {
            SceneSprites::clear();
            setLiteralDrawing(literal);
            QImage image(480, 320, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xBFE3F7));
            image.setDevicePixelRatio(c.ratio);
            QPainter painter(&image);
            painter.translate(c.shift);
            painter.scale(c.scale, c.scale);
            if (literal) {
                Canvas canvas(painter);
                kit::glow(canvas, c.light, c.centre.x(), c.centre.y(), c.r);
            } else {
                Hints hidden;
                hidden.floorFrom = c.hiddenBelow;
                EXPECT_TRUE(addWideGlow(painter, c.light, c.centre, c.r, hidden)) << c.name;
            }
            painter.end();
            setLiteralDrawing(false);
            return image;
        };
        const QImage literal = draw(true), own = draw(false);
        const double row = std::ceil(c.ratio * (c.shift.y() + c.scale * c.hiddenBelow));
        const int shown = std::isfinite(row) ? std::clamp(int(row), 0, 320) : 320;
        const zq::testing::Closeness near = zq::testing::closeness(literal.copy(0, 0, 480, shown), own.copy(0, 0, 480, shown));
        EXPECT_LE(near.mean, 0.15) << c.name << ": " << near.text().toStdString();
        EXPECT_EQ(near.farShare, 0) << c.name << ": " << near.text().toStdString();
        if (shown < 320) {
            QImage untouched(480, 320 - shown, QImage::Format_ARGB32_Premultiplied);
            untouched.fill(QColor(0xBFE3F7));
            EXPECT_EQ(own.copy(0, shown, 480, 320 - shown), untouched) << c.name;
        }
    }
}

// Off a picture whose pixels it knows it draws nothing and leaves the glow to the caller.
TEST(BrighteningGlow, LeavesAnUnknownPictureAlone)
{
    QImage image(200, 100, QImage::Format_RGB16);
    image.fill(Qt::black);
    const QImage before = image;
    {
        QPainter painter(&image);
        EXPECT_FALSE(addWideGlow(painter, rgb(0xFFFFFF, 0.5), QPointF(100, 50), 80));
    }
    EXPECT_EQ(image, before);
}

// Whole bands, the wide glow and the bank behind the card, on a doubled window and on a picture of
// pixel ratio 2 with the shot off whole pixels: the frame is the literal one.
TEST(Rainbow, DrawsTheLiteralFrameAtLargeSizes)
{
    struct Case {
        const char *name;
        double ratio;
        QSize size;      // the shot, in the painter's units
        QPointF offset;  // the same
        QSize imageSize; // device pixels
        double t;
    };
    const QList<Case> cases = {
        {"doubled-3.3", 1, {2880, 1800}, {}, {2880, 1800}, 3.3},
        {"doubled-5.2", 1, {2880, 1800}, {}, {2880, 1800}, 5.2},
        {"ratio2-4.4", 2, {1440, 900}, {10.25, 6.5}, {2920, 1830}, 4.4},
    };
    const QString folder = zq::testing::outputDir("scenes");
    for (const Case &c : cases) {
        const auto [literal, own] = zq::testing::literalAndKept(
            [&] { return zq::testing::renderPlaced("rainbow", c.size, c.t, {}, c.ratio, c.offset, c.imageSize, Qt::black); });
        own.save(folder + "/rainbow-" + c.name + ".png");
        const zq::testing::Closeness near = zq::testing::closeness(literal, own);
        if (!near.close())
            zq::testing::saveApart(folder + "/rainbow-" + c.name, literal, own);
        EXPECT_TRUE(near.close()) << c.name << ": " << near.text().toStdString();
    }
}
