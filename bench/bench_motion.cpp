// One frame of each drawn person in each style at 400 × 460, device pixel ratio 2, mid-"wave".
// The counter "vs_literal" is the mean difference per channel (0 … 255) from drawing every shape
// as written (textures shape by shape, no cached pictures), as the caches must look the same.

#include "zq_motion/character/painter.h"
#include "zq_motion/character/picture_cache.h"
#include "zq_motion/character/renderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Draws into `image` (cleared first), as a view repaints its backing store.
void frameInto(QImage &image, const zq::CharacterLook &look, double time)
{
    image.fill(Qt::transparent);
    QPainter p(&image);
    zq::DrawOptions options;
    options.gesture = QStringLiteral("wave");
    options.time = time;
    zq::CharacterRenderer::draw(p, QSizeF(400, 460), look, options);
}

QImage newImage()
{
    QImage image(800, 920, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

QImage frame(const zq::CharacterLook &look, double time)
{
    QImage image = newImage();
    frameInto(image, look, time);
    return image;
}

double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            sum += std::abs(qRed(pa) - qRed(pb)) + std::abs(qGreen(pa) - qGreen(pb)) + std::abs(qBlue(pa) - qBlue(pb))
                   + std::abs(qAlpha(pa) - qAlpha(pb));
        }
    return sum / (4.0 * a.width() * a.height());
}

void BM_PersonFrame(benchmark::State &state)
{
    const zq::CharacterLook look(QStringLiteral("human-%1").arg(state.range(0)), int(state.range(1)));
    zq::Painter::setTextureMode(zq::TextureMode::Literal);
    zq::PictureCache::setEnabled(false);
    const QImage literal = frame(look, 2.75);
    zq::Painter::setTextureMode(zq::TextureMode::Tiled);
    zq::PictureCache::setEnabled(true);
    state.counters["vs_literal"] = meanDifference(literal, frame(look, 2.75));
    double t = 2.75;
    QImage image = newImage();
    for (auto _ : state) {
        frameInto(image, look, t);
        benchmark::DoNotOptimize(image.constBits());
        t += 1.0 / 60; // successive frames of the wave
        if (t > 3.5)
            t = 2.75;
    }
}
BENCHMARK(BM_PersonFrame)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}})->ArgNames({"human", "style"})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
