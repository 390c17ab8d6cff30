// The character designer offscreen at 1100 × 800 and device pixel ratio 2, after one warm-up paint:
// a new hair colour chosen on the Hair tab (every hairstyle tile changes) and one full paint; the
// same on the Extras tab; and a change of preset.

#include "app/studio/views/character_designer.h"
#include "zq_motion/frame_source.h"
#include "zq_motion/motion_budget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace zq;

namespace {

struct World {
    World()
        : designer(CharacterLook(QStringLiteral("human-1")),
                   [](CharacterLook) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                   MotionServices::system())
    {
        designer.resize(1100, 800);
        designer.show();
        QApplication::processEvents();
        paint();
    }

    // One full paint of the designer at ratio 2, as a window of that density would do.
    void paint()
    {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        designer.render(&painter);
    }

    QImage frame = [] {
        QImage image(2200, 1600, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        return image;
    }();
    CharacterDesigner designer;
};

World &world()
{
    static World *made = new World;
    return *made;
}

void chooseColours(benchmark::State &bench, int group)
{
    World &w = world();
    w.designer.design().setGroup(group);
    QApplication::processEvents();
    w.paint();
    const QStringList colours = CharacterLook::options(QStringLiteral("hairColor"));
    int which = 0;
    for (auto _ : bench) {
        which = (which + 1) % colours.size();
        w.designer.design().choose(QStringLiteral("hairColor"), colours[which]);
        QApplication::processEvents();
        w.paint();
    }
}

void BM_HairColourOnTheHairTab(benchmark::State &bench)
{
    chooseColours(bench, 2);
}
BENCHMARK(BM_HairColourOnTheHairTab)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HairColourOnTheExtrasTab(benchmark::State &bench)
{
    chooseColours(bench, 4);
}
BENCHMARK(BM_HairColourOnTheExtrasTab)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PresetChange(benchmark::State &bench)
{
    World &w = world();
    w.designer.design().setGroup(0);
    QApplication::processEvents();
    w.paint();
    int which = 0;
    for (auto _ : bench) {
        which = (which + 1) % 6;
        w.designer.design().set(CharacterLook(QStringLiteral("human-%1").arg(which)));
        QApplication::processEvents();
        w.paint();
    }
}
BENCHMARK(BM_PresetChange)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A window of density 2: the thumbnails cache their pictures at the screen's ratio.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
