// Character animation (`bench_motion --frame-hashes` instead prints a hash of every character in
// every style and gesture at a few times, to compare the pixels of two builds):
// - BM_PersonFrame: one frame of each drawn person in each style at 400 × 460, device pixel ratio 2,
//   mid-"wave". The counter "vs_literal" is the mean difference per channel (0 … 255) from drawing
//   every shape as written (textures shape by shape, no cached pictures), as the caches must look
//   the same.
// - BM_CharacterFrame: the same for every character identifier (people, table animals, creatures);
//   "frame_p50_ms", "frame_p95_ms" and "frame_max_ms" are taken over the single frames as measured
//   (on a shared machine the largest are often another process's time slice); "own_p50_ms" and
//   "own_max_ms" over each frame's own cost, the median of its repeats (one frame is one time of
//   the gesture: the times repeat every 46 frames).
// - BM_IdleCacheHit / BM_IdleCacheMiss: one still resting frame from the idle-frame cache.
// - BM_RestingCharacters: twenty resting views at twelve frames a second for 10 s of wall time on the
//   Qt event loop, each repaint drawn into its own backing image; "cpu_percent" is the process's
//   CPU time per wall second in percent of one core.

#include "percentile.h"

#include "zq_motion/character/drawn_character.h"
#include "zq_motion/character/gesture_table.h"
#include "zq_motion/character/idle_images.h"
#include "zq_motion/character/painter.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"
#include "zq_core/clock.h"
#include "zq_motion/character/picture_cache.h"
#include "zq_motion/character/renderer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Draws into `image` (cleared first), as a view repaints its backing store.
void frameInto(QImage &image, const zq::CharacterLook &look, double time, const QString &gesture = QStringLiteral("wave"))
{
    image.fill(Qt::transparent);
    QPainter p(&image);
    zq::DrawOptions options;
    options.gesture = gesture;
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
    const zq::CharacterLook look(QStringLiteral("human-%1").arg(state.range(0)), zq::PaintStyle(state.range(1)));
    zq::Painter::setTextureMode(zq::TextureMode::literal);
    zq::PictureCache::setEnabled(false);
    const QImage literal = frame(look, 2.75);
    zq::Painter::setTextureMode(zq::TextureMode::tiled);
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

void BM_CharacterFrame(benchmark::State &state)
{
    const QString id = zq::CharacterLook::knownCharacters().at(state.range(0));
    const zq::CharacterLook look(id, zq::PaintStyle(state.range(1)));
    state.SetLabel(id.toStdString());
    constexpr int kTimes = 46; // 2.75 s to 3.5 s of the wave at 60 frames a second
    QImage image = newImage();
    frameInto(image, look, 2.75); // the first frame draws the cached pictures
    std::vector<double> frames;
    frames.reserve(4096);
    std::vector<std::vector<double>> byTime(kTimes);
    int k = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frameInto(image, look, 2.75 + k / 60.0);
        benchmark::DoNotOptimize(image.constBits());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        frames.push_back(ms);
        byTime[size_t(k)].push_back(ms);
        k = (k + 1) % kTimes;
    }
    // All threads: Qt's raster engine may hand parts of a fill to its pool.
    state.counters["process_cpu_ms"] = benchmark::Counter(1000 * (processCpuSeconds() - cpu0) / double(state.iterations()));
    state.counters["frame_p50_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["frame_max_ms"] = percentile(frames, 1);
    std::vector<double> own;
    for (const std::vector<double> &repeats : byTime)
        if (!repeats.empty())
            own.push_back(percentile(repeats, 0.5));
    state.counters["own_p50_ms"] = percentile(own, 0.5);
    state.counters["own_max_ms"] = percentile(own, 1);
}
BENCHMARK(BM_CharacterFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 37, 1), {0, 1, 2}})
    ->ArgNames({"id", "style"})
    ->Unit(benchmark::kMillisecond);

void BM_IdleCacheHit(benchmark::State &state)
{
    zq::IdleImages::clear();
    const zq::CharacterLook look(QStringLiteral("redpanda"), zq::PaintStyle::speckled);
    zq::IdleImages::of(look, QSizeF(240, 276), false, false, 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(zq::IdleImages::of(look, QSizeF(240, 276), false, false, 2).constBits());
}
BENCHMARK(BM_IdleCacheHit)->Unit(benchmark::kMicrosecond);

void BM_IdleCacheMiss(benchmark::State &state)
{
    const zq::CharacterLook look(QStringLiteral("redpanda"), zq::PaintStyle::speckled);
    for (auto _ : state) {
        zq::IdleImages::clear();
        benchmark::DoNotOptimize(zq::IdleImages::of(look, QSizeF(240, 276), false, false, 2).constBits());
    }
}
BENCHMARK(BM_IdleCacheMiss)->Unit(benchmark::kMillisecond);

void BM_RestingCharacters(benchmark::State &state)
{
    zq::SystemClock clock;
    zq::QtTimers timers;
    zq::TimerFrameSource frames(timers);
    zq::MotionBudget budget(timers);
    const zq::MotionServices services{clock, timers, frames, budget};
    const QStringList ids = zq::CharacterLook::knownCharacters();
    std::vector<std::unique_ptr<zq::DrawnCharacter>> views;
    std::vector<QImage> backing;
    int repaints = 0;
    for (int i = 0; i < 20; ++i) {
        zq::DrawnCharacter::Config config;
        config.look = zq::CharacterLook(ids.at((i * 7) % ids.size()), zq::kPaintStyles[i % 3]);
        config.width = 130;
        views.push_back(std::make_unique<zq::DrawnCharacter>(config, services));
        backing.emplace_back(260, 299, QImage::Format_ARGB32_Premultiplied);
        backing.back().setDevicePixelRatio(2); // a backing store at device pixel ratio 2
    }
    for (int i = 0; i < 20; ++i) {
        QObject::connect(views[i].get(), &zq::DrawnCharacter::changed, [&, i] {
            // A widget's repaint (the toolkit clears its backing store; that is not counted here).
            QImage &image = backing[i];
            QPainter p(&image);
            views[i]->paint(p, 2);
            ++repaints;
        });
    }
    // Fill the cache first: the cost measured is the steady resting state.
    for (int i = 0; i < 20; ++i)
        views[i]->grab(2);
    for (auto _ : state) {
        budget.wake();
        repaints = 0;
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = processCpuSeconds() - cpu0, seconds = wall.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100 * cpu / seconds;
        state.counters["repaints_per_second"] = repaints / seconds;
    }
}
BENCHMARK(BM_RestingCharacters)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One line per frame: character, style, gesture, time and the SHA-1 of the pixels, at the benchmark's
// size and at a resting companion's size.
void printFrameHashes()
{
    QStringList gestures{QStringLiteral("idle")};
    for (const zq::GestureDefinition &g : zq::gestureTable())
        gestures << QString::fromLatin1(g.id.data(), qsizetype(g.id.size()));
    for (const QString &id : zq::CharacterLook::knownCharacters())
        for (int style = 0; style < 3; ++style) {
            const zq::CharacterLook look(id, zq::PaintStyle(style));
            for (const QString &gesture : gestures)
                for (const double time : {0.4, 1.3, 2.75, 3.1}) {
                    for (const QSizeF size : {QSizeF(400, 460), QSizeF(130, 149.5)}) {
                        QImage image(int(size.width() * 2), int(size.height() * 2), QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(2);
                        image.fill(Qt::transparent);
                        {
                            QPainter p(&image);
                            zq::DrawOptions options;
                            options.gesture = gesture;
                            options.time = time;
                            zq::CharacterRenderer::draw(p, size, look, options);
                        }
                        const QByteArray hash = QCryptographicHash::hash(
                            QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha1);
                        std::printf("%s %d %s %.2f %dx%d %s\n", qPrintable(id), style, qPrintable(gesture), time, image.width(),
                                    image.height(), hash.toHex().constData());
                    }
                }
        }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--frame-hashes") == 0) {
        printFrameHashes();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
