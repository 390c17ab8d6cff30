// Whole spark shows frame by frame, as the player paints them (scene, texts and fades), at 1/30-s
// steps: the lanterns scene and the fallback scene at 1440 × 900 and 2880 × 1800. The counters
// median_ms and p95_ms are per frame; the goal is a median of at most 8 ms at 1440 × 900 and
// 16.7 ms at 2880 × 1800.

#include "zq_scenes/sheet.h"
#include "zq_scenes/show_frame.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void BM_Show(benchmark::State &state, const char *sparkId)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const zq::Spark spark = zq::sheetSpark(QString::fromLatin1(sparkId));
    zq::ShowFrame frame(spark, QStringLiteral("Thinking of you, see you at the lake on Sunday!"), false, false);
    frame.avatar = zq::sampleAvatar(512);
    const double seconds = zq::ShowFrame::showSeconds(spark.id, false);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i * (1.0 / 30) <= seconds; ++i) {
            const double t = i / 30.0;
            const auto start = std::chrono::steady_clock::now();
            image.fill(Qt::black);
            QPainter painter(&image);
            frame.paint(painter, QSizeF(size), t, zq::ShowFrame::opacityAt(t, seconds, false));
            painter.end();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["frames"] = double(ms.size());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

void BM_Lanterns(benchmark::State &state)
{
    BM_Show(state, "lanterns");
}

void BM_Fallback(benchmark::State &state)
{
    BM_Show(state, "unknown");
}

} // namespace

BENCHMARK(BM_Lanterns)->Args({1440, 900})->Args({2880, 1800})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fallback)->Args({1440, 900})->Args({2880, 1800})->Iterations(2)->Unit(benchmark::kMillisecond);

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
