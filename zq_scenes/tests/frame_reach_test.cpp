// The reach a scene's painter had as its frame began, kept for the figure the kit lays with its own
// sampling deep under the scene's transforms, and that figure against the literal drawing.

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/sheet.h"
#include "zq_scenes/tests/literal_drawing.h"
#include "zq_raster/raster.h"
#include "zq_testing/test_paths.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <gtest/gtest.h>

using namespace zq;

namespace {

// A painter on a 2880 × 1800 picture clipped to it as paintCinema clips, scaled by the stage's fit.
struct ScenePainter {
    QImage picture{2880, 1800, QImage::Format_ARGB32_Premultiplied};
    QPainter painter;
    ScenePainter()
    {
        picture.fill(Qt::transparent);
        painter.begin(&picture);
        painter.setClipRect(QRectF(0, 0, 2880, 1800));
    }
};

} // namespace

TEST(FrameReach, IsKeptOnlyWhileTheFramesClipStands)
{
    struct Case {
        const char *name;
        std::function<void(QPainter &)> after; // what the scene does before asking
        bool known;
    };
    const Case cases[] = {
        {"the frame's own clip", [](QPainter &) {}, true},
        // Under a zooming stage Qt hands this same clip back up to about a pixel off.
        {"under a zooming stage", [](QPainter &p) { p.translate(1440, 900); p.scale(2.0712, 2.0712); p.translate(-720.3, -449.7); }, true},
        {"a clip two pixels in", [](QPainter &p) { p.setClipRect(QRectF(2, 2, 2876, 1796), Qt::IntersectClip); }, false},
        {"a smaller clip", [](QPainter &p) { p.setClipRect(QRectF(100, 100, 800, 600), Qt::IntersectClip); }, false},
        {"a round clip", [](QPainter &p) { QPainterPath c; c.addEllipse(QRectF(0, 0, 2880, 1800)); p.setClipPath(c, Qt::IntersectClip); }, false},
        {"no clip at all", [](QPainter &p) { p.setClipping(false); }, false},
    };
    for (const Case &c : cases) {
        ScenePainter scene;
        const FrameReach kept(scene.painter);
        scene.painter.save();
        c.after(scene.painter);
        const std::optional<PixelReach> reach = frameReach(scene.painter);
        EXPECT_EQ(reach.has_value(), c.known) << c.name;
        if (reach) {
            EXPECT_EQ(reach->area, QRect(0, 0, 2880, 1800)) << c.name;
        }
        scene.painter.restore();
    }
}

TEST(FrameReach, IsNothingOutsideAFrameOrForAnotherPainter)
{
    ScenePainter scene, other;
    EXPECT_FALSE(frameReach(scene.painter));
    {
        const FrameReach kept(scene.painter);
        EXPECT_TRUE(frameReach(scene.painter));
        EXPECT_FALSE(frameReach(other.painter));
    }
    EXPECT_FALSE(frameReach(scene.painter));
}

// The kit's figure, turned, stretched and tinted on a zooming stage, laid by our own sampling: as
// the literal drawing within a level, and nothing beyond a clip that cuts through it.
TEST(FrameReach, TheKitsFigureLaidByOurSamplingLooksAsQtDrawsIt)
{
    const QImage avatar = sampleAvatar(512);
    for (const QRect clip : {QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 520)}) {
        const auto draw = [&] {
            QImage picture(1440, 900, QImage::Format_ARGB32_Premultiplied);
            picture.fill(QColor(0x30, 0x50, 0x70));
            QPainter p(&picture);
            p.setClipRect(clip);
            const FrameReach kept(p);
            p.translate(720, 450);
            p.scale(1.0371, 1.0371);
            p.translate(-720.25, -450.5);
            Canvas canvas(p);
            kit::actor(canvas, avatar, 700.3, 760.6, 400,
                       {.lift = -12.5, .light = QColor(0xFFD08A), .lightAmt = 0.35, .rot = 0.07, .shadow = 0, .scaleX = 1.04, .scaleY = 0.95,
                        .tint = QColor(0x22, 0x1A, 0x54, 60)});
            p.end();
            return picture;
        };
        const auto [literal, laid] = zq::testing::literalAndKept(draw);
        const zq::testing::Closeness near = zq::testing::closeness(literal, laid);
        EXPECT_TRUE(near.close()) << near.text().toStdString();
        EXPECT_EQ(laid.copy(0, clip.bottom() + 1, 1440, 900 - clip.height()), literal.copy(0, clip.bottom() + 1, 1440, 900 - clip.height()))
            << "drawn below the clip";
        EXPECT_NE(laid.pixel(715, 480), QColor(0x30, 0x50, 0x70).rgb()) << "the figure is there";
        laid.save(zq::testing::outputDir(QStringLiteral("kit")) + QStringLiteral("/figure-laid-clip-%1.png").arg(clip.height()));
    }
}
