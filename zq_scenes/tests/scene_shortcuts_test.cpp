// Every registered scene drawn with its kept pictures and drawn literally gives the same frame: the
// shortcuts may only round a little (smoothing, downsampled blurs), never change the picture.
#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/faint.h"
#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_paths.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/tests/scene_contract.h"

#include "zq_testing/test_paths.h"
#include "zq_raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace zq;
using zq::testing::renderScene;
using zq::testing::SceneInputs;

namespace {

struct Drift {
    double mean = 0; // mean absolute difference per channel
    double beyond = 0; // share of pixels with a channel more than 8 levels off
};

Drift drift(const QImage &a, const QImage &b)
{
    qint64 sum = 0, far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(la[x]) - qRed(lb[x])), dg = std::abs(qGreen(la[x]) - qGreen(lb[x]));
            const int db = std::abs(qBlue(la[x]) - qBlue(lb[x]));
            sum += dr + dg + db;
            if (dr > 8 || dg > 8 || db > 8)
                ++far;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return {double(sum) / (3 * pixels), double(far) / pixels};
}

// The two frames and their difference (ten times as bright), for a look when they drift apart.
void saveDrift(const QString &name, const QImage &literal, const QImage &kept)
{
    QImage diff(literal.size(), QImage::Format_RGB32);
    for (int y = 0; y < literal.height(); ++y)
        for (int x = 0; x < literal.width(); ++x) {
            const QRgb a = literal.pixel(x, y), b = kept.pixel(x, y);
            const int m = std::min(255, 10 * std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                       std::abs(qBlue(a) - qBlue(b))}));
            diff.setPixel(x, y, qRgb(m, m, m));
        }
    const QString folder = zq::testing::outputDir(QStringLiteral("shortcuts"));
    literal.save(folder + "/" + name + "-literal.png");
    kept.save(folder + "/" + name + "-kept.png");
    diff.save(folder + "/" + name + "-diff.png");
}

QImage frame(const QString &id, QSize size, double t, const SceneInputs &inputs, bool literal)
{
    const LiteralDrawing drawing(literal);
    return renderScene(id, size, t, inputs);
}

class SceneShortcuts : public ::testing::TestWithParam<QString> {};

// Scenes still past the bound: their drift is written to build/pictures/shortcuts/ but not held
// against them.
const QStringList kNearBound = {};

} // namespace

TEST_P(SceneShortcuts, DrawTheLiteralPicture)
{
    const QString id = GetParam();
    const double length = cinemaLength(id).value_or(6);
    struct Case {
        QSize size;
        bool partner;
        bool reduceMotion;
    };
    // The stage size itself, a wide window and a doubled one, where pictures are kept at other scales.
    const QList<Case> cases = {{QSize(720, 450), false, false}, {QSize(1000, 400), true, false}, {QSize(1440, 900), false, true}};
    for (const Case &c : cases) {
        SceneInputs inputs;
        inputs.partner = c.partner;
        inputs.reduceMotion = c.reduceMotion;
        const QList<double> times = c.reduceMotion ? QList<double>{0} : QList<double>{0, 1.1, 2.2, 2.9, 3.6, 4.4, length};
        for (double t : times) {
            // Kept pictures are drawn afresh and then reused: both must match the literal frame.
            SceneSprites::clear();
            const QImage literal = frame(id, c.size, t, inputs, true);
            const QImage first = frame(id, c.size, t, inputs, false);
            const QImage again = frame(id, c.size, t, inputs, false);
            const Drift d = drift(literal, first);
            if (d.mean > 1.0 || d.beyond > 0.005)
                saveDrift(QStringLiteral("%1-%2x%3-%4").arg(id).arg(c.size.width()).arg(c.size.height()).arg(t), literal, first);
            EXPECT_EQ(first, again) << id.toStdString() << " t=" << t;
            if (kNearBound.contains(id))
                continue;
            EXPECT_LE(d.mean, 1.0) << id.toStdString() << " " << c.size.width() << "x" << c.size.height() << " t=" << t;
            EXPECT_LE(d.beyond, 0.005) << id.toStdString() << " " << c.size.width() << "x" << c.size.height() << " t=" << t;
        }
    }
}

// A faint fill drawn without anti-aliasing stays within a few levels of the anti-aliased one: light
// washes up to 0.13 over the pale backdrops, and up to 0.05 over the dark ones.
TEST(FaintFill, KeepsWithinAFewLevelsOfTheSmoothFill)
{
    const QPainterPath ray = kit::polygon({{360, 380}, {360 + 750 * std::cos(-1.4), 380 + 750 * std::sin(-1.4)},
                                     {360 + 750 * std::cos(-1.3), 380 + 750 * std::sin(-1.3)}});
    struct Case {
        QColor under;
        double alpha;
    };
    for (const Case &c : {Case{QColor(0xF0A3B4), 0.13}, Case{QColor(0xCFF1EE), 0.1}, Case{QColor(0x8E7CC3), 0.13},
                                       Case{QColor(0x1C1228), 0.05}, Case{QColor(0x05030A), 0.05}}) {
            auto draw = [&](bool literal) {
                QImage image(720, 450, QImage::Format_ARGB32_Premultiplied);
                image.fill(c.under);
                QPainter painter(&image);
                painter.scale(1.013, 1.013);
                Canvas canvas(painter);
                const LiteralDrawing drawing(literal);
                kit::faintFill(canvas, ray, rgb(0xFFF6DA, c.alpha));
                return image;
            };
            const QImage smooth = draw(true), plain = draw(false);
            EXPECT_NE(smooth, plain);
            const Drift d = drift(smooth, plain);
            EXPECT_LE(d.beyond, 1e-4) << c.under.name().toStdString() << " " << c.alpha;
            EXPECT_LE(d.mean, 0.1);
        }
}

INSTANTIATE_TEST_SUITE_P(RegisteredScenes, SceneShortcuts, ::testing::ValuesIn(registeredCinemaScenes()),
    [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });
