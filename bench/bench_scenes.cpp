// Whole spark shows frame by frame, as the player paints them (scene, texts and the show's
// opacity), at 1/30-s steps: every registered cinema scene and the fallback scene, at 1440 × 900
// and 2880 × 1800. The program pins itself to one CPU before Qt starts, so the raster engine's
// helper threads share that core: the app shares the machine with everything else its user runs.
// Counters per frame: median_ms, p95_ms, max_ms. Goal for every scene: median ≤ 8 ms and
// p95 ≤ 16.7 ms at 1440 × 900, median ≤ 16.7 ms and p95 ≤ 33 ms at 2880 × 1800. A table of every
// scene and size, worst first, closes the run.

#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_scenes/sheet.h"
#include "zq_scenes/show_frame.h"

#include "zq_core/assets.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string scene;
    QSize size;
    double median = 0, p95 = 0, max = 0;

    double median_goal() const { return size.width() <= 1440 ? 8 : 16.7; }
    double p95_goal() const { return size.width() <= 1440 ? 16.7 : 33; }
    bool meets() const { return median <= median_goal() && p95 <= p95_goal(); }
    // How far over (or under) its goal a row is, for ordering worst first.
    double load() const { return std::max(median / median_goal(), p95 / p95_goal()); }
};

std::vector<Row> &rows()
{
    static std::vector<Row> all;
    return all;
}

QList<QImage> shippedCharacters()
{
    QList<QImage> pictures;
    for (const char *name : {"bunny", "panda", "cat", "penguin"})
        pictures.append(QImage(zq::findAsset(QStringLiteral("characters/%1.png").arg(QLatin1String(name))))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return pictures;
}

void show(benchmark::State &state, const std::string &sparkId)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const zq::Spark spark = zq::sheetSpark(QString::fromStdString(sparkId));
    // A 60-character note.
    zq::ShowFrame frame(spark, QStringLiteral("Thinking of you, see you at the lake on Sunday! Bring snacks"), false, false);
    frame.avatar = zq::sampleAvatar(512);
    static const QList<QImage> characters = shippedCharacters();
    frame.characters = characters;
    const double seconds = zq::ShowFrame::showSeconds(spark.id, false);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    // ZQ_BENCH_FRAMES=1 writes every frame's time to stderr, to find the slow moments of a show.
    static const bool perFrame = qEnvironmentVariableIntValue("ZQ_BENCH_FRAMES") != 0;
    for (auto _ : state) {
        zq::SceneSprites::clear(); // each run is a show of its own, as the player's
        for (int i = 0; i * (1.0 / 30) <= seconds; ++i) {
            const double t = i / 30.0;
            const auto start = std::chrono::steady_clock::now();
            image.fill(Qt::black);
            QPainter painter(&image);
            frame.paint(painter, QSizeF(size), t, zq::ShowFrame::opacityAt(t, seconds, false));
            painter.end();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (perFrame)
                std::fprintf(stderr, "%s %dx%d t=%.3f %.2f ms\n", sparkId.c_str(), size.width(), size.height(), t, ms.back());
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    zq::SceneSprites::clear();
    std::sort(ms.begin(), ms.end());
    Row row{sparkId == "unknown" ? std::string("fallback") : sparkId, size};
    row.median = ms[ms.size() / 2];
    row.p95 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    row.max = ms.back();
    rows().push_back(row);
    state.counters["frames"] = double(ms.size());
    state.counters["median_ms"] = row.median;
    state.counters["p95_ms"] = row.p95;
    state.counters["max_ms"] = row.max;
}

void printTable()
{
    std::vector<Row> table = rows();
    std::stable_sort(table.begin(), table.end(), [](const Row &a, const Row &b) { return a.load() > b.load(); });
    std::printf("\n%-14s %-10s %10s %10s %10s  %s\n", "scene", "size", "median ms", "p95 ms", "max ms", "goal");
    for (const Row &row : table)
        std::printf("%-14s %4dx%-5d %10.2f %10.2f %10.2f  %s\n", row.scene.c_str(), row.size.width(), row.size.height(),
                    row.median, row.p95, row.max, row.meets() ? "met" : "MISSED");
}

// One core, the first this process may run on, before any thread starts.
void pinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (sched_setaffinity(0, sizeof one, &one) == 0)
                std::printf("Pinned to CPU %d\n", cpu);
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    pinToOneCore();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Scenes register before main(), so every scene linked in is measured without an edit here.
    QStringList ids = zq::registeredCinemaScenes();
    ids.append(QStringLiteral("unknown")); // no scene of its own: the fallback
    for (const QString &id : ids) {
        const std::string name = id.toStdString();
        benchmark::RegisterBenchmark(("BM_Show/" + (id == QLatin1String("unknown") ? std::string("fallback") : name)).c_str(),
                                     [name](benchmark::State &state) { show(state, name); })
            ->Args({1440, 900})
            ->Args({2880, 1800})
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
