// The picture normaliser, from a picked file's bytes to the finished PNG, as the background worker
// runs it (one core).

#include "zq_core/avatar_normalizer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace zq;

namespace {

// Fixed figures, so that runs can be compared with one another. The byte limit is 512 × 1024 =
// 524288; it decides whether a result has to be reduced.
AvatarSpec shippedRules()
{
    AvatarSpec spec;
    spec.size = 512;
    spec.maxBytes = 524288;
    spec.characterHeightFraction = 0.8;
    spec.baselineFraction = 0.94;
    spec.paddingFraction = 0.08;
    return spec;
}

// Encodes in memory, so that the benchmarks start from file bytes without touching the disk. A
// quality of -1 leaves the choice to Qt.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A busy photo: noise under many shapes, nothing plain anywhere.
QByteArray photo()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    // The fixed seed gives the same noise in every run.
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        // Red rises from left to right and green from top to bottom, while blue is noise: at x =
        // 2000 red is 2000 * 255 / 4000 = 127. A row can be written as QRgb because the format has
        // 32 bits per pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x * 255 / 4000, y * 255 / 3000, int(random.bounded(256)));
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 300; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate()));
        painter.setPen(Qt::NoPen);
        // The radii run from 40 to 399 pixels, so the ellipses overlap and some reach past the
        // edge.
        painter.drawEllipse(QPointF(random.bounded(4000), random.bounded(3000)), random.bounded(40, 400), random.bounded(40, 400));
    }
    return encoded(image, "JPEG", 90);
}

// Everything is placed in fractions of the box: the head takes the top 30 %, the body the next 45
// % and the legs the last 25 %. The outline scales too, 28 pixels wide for a box of 1400; only the
// corner radius is fixed.
void drawCharacter(QPainter &painter, QRectF box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 40, 70), box.width() * 0.02));
    painter.setBrush(QColor(240, 180, 60));
    painter.drawEllipse(QRectF(box.left() + box.width() * 0.25, box.top(), box.width() * 0.5, box.height() * 0.3));
    painter.setBrush(QColor(90, 140, 220));
    painter.drawRoundedRect(QRectF(box.left() + box.width() * 0.15, box.top() + box.height() * 0.3, box.width() * 0.7,
                                   box.height() * 0.45),
                            40, 40);
    painter.setBrush(QColor(70, 60, 80));
    painter.drawRect(QRectF(box.left() + box.width() * 0.25, box.top() + box.height() * 0.75, box.width() * 0.18, box.height() * 0.25));
    painter.drawRect(QRectF(box.left() + box.width() * 0.57, box.top() + box.height() * 0.75, box.width() * 0.18, box.height() * 0.25));
}

QByteArray characterOnWhite()
{
    // This format carries no alpha, so only colour tells the figure from the white around it.
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The box ends at 2700 × 2800 within 4000 × 3000, which leaves white on all four sides.
    drawCharacter(painter, QRectF(1300, 300, 1400, 2500));
    return encoded(image, "PNG");
}

QByteArray characterWithAlpha()
{
    // Here the background is already clear, unlike in the white picture.
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawCharacter(painter, QRectF(300, 80, 420, 860));
    return encoded(image, "PNG");
}

// Noise on a clear background: too many bytes at level 6, so the palette path runs.
QByteArray noisyCutOut()
{
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QRandomGenerator random(5);
    // Fills 1000 × 960 pixels and leaves a clear margin on every side. The OR with 0xFF000000
    // makes each noise pixel opaque; otherwise its alpha would be random as well.
    for (int y = 40; y < 1000; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 12; x < 1012; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return encoded(image, "PNG");
}

// Counts whether the result took the palette path.
void run(benchmark::State &state, const QByteArray &bytes)
{
    const AvatarNormalizer normalizer(shippedRules());
    for (auto _ : state) {
        const AvatarResult result = normalizer.normalize(bytes);
        // A failed run is reported as an error, so that the time of an early failure is not taken
        // for a good result.
        if (!result.main())
            state.SkipWithError(qPrintable(result.message()));
        benchmark::DoNotOptimize(result);
    }
    // One more run outside the timed loop, just to look at the output.
    const AvatarResult result = normalizer.normalize(bytes);
    // Byte 25 of a PNG is the colour type: 8 bytes of signature, 4 of length, 4 of chunk name, 4
    // of width, 4 of height and 1 of bit depth come before it. Type 3 means a palette.
    if (result.main())
        state.counters["indexed"] = quint8(result.main()->at(25)) == 3 ? 1 : 0;
}

void busyPhoto4000x3000Jpeg(benchmark::State &state)
{
    // Static, because the library calls this function several times; the picture is built once and
    // outside the timed loop.
    static const QByteArray bytes = photo();
    run(state, bytes);
}

void characterOnWhite4000x3000Png(benchmark::State &state)
{
    static const QByteArray bytes = characterOnWhite();
    run(state, bytes);
}

void characterWithAlpha1024Png(benchmark::State &state)
{
    static const QByteArray bytes = characterWithAlpha();
    run(state, bytes);
}

void paletteReduction1024Png(benchmark::State &state)
{
    // If the "indexed" counter reads 0 here, this input no longer exercises the palette path.
    static const QByteArray bytes = noisyCutOut();
    run(state, bytes);
}

} // namespace

// Only the aggregates over the repetitions are printed, not the single runs.
BENCHMARK(busyPhoto4000x3000Jpeg)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(characterOnWhite4000x3000Png)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(characterWithAlpha1024Png)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(paletteReduction1024Png)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
