/*
 * Checks the way from a spark's id to its length and its scene, and that a frame painted by id
 * reaches the right scene, cut to its shot. Tests that need to see the call put a probe into the
 * table's last slot for their own duration; it leaves its traces in two file-wide variables, so
 * the call count has to be zeroed before each use.
 */
#include "zq_scenes/cinema.h"

#include "zq_scenes/tests/scene_contract.h"

#include "zq_core/catalogue.h"
#include "zq_testing/test_paths.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zq;

namespace {

int gCalls = 0;
QSizeF gLastSize;

void probe(const Shot &shot)
{
    ++gCalls;
    gLastSize = shot.size;
    // Covers -500 to 4500 both ways, so green would spill around the shot if the caller did not
    // clip.
    shot.canvas.painter().fillRect(QRectF(-500, -500, 5000, 5000), Qt::green); // far beyond the shot
}

QString idOf(const CinemaLength &entry)
{
    // The length is passed along, so the id need not end in a zero byte.
    return QString::fromLatin1(entry.id.data(), qsizetype(entry.id.size()));
}

// The last table id: a slot for the probe, whether or not its own scene has landed.
const QString kSlot = idOf(cinemaSeconds.back());

// Registers a scene for one test and puts back whatever was there.
class ScopedScene {
public:
    ScopedScene(const QString &id, SceneFunction scene)
        : _id(id.toStdString())
        , _previous(setCinemaScene(_id, scene))
    {
    }
    // Runs as well when a failed ASSERT leaves the test early, so the probe never stays behind for
    // the next test.
    ~ScopedScene() { setCinemaScene(_id, _previous); }

private:
    // Must stay declared before _previous: members are initialised in this order, and the
    // initialiser of _previous already reads _id.
    std::string _id;
    SceneFunction _previous;
};

} // namespace

TEST(Cinema, LookupsAreExactAndCaseSensitive)
{
    for (const CinemaLength &entry : cinemaSeconds)
        EXPECT_EQ(cinemaLength(idOf(entry)), entry.seconds) << entry.id;
    EXPECT_EQ(cinemaLength(QStringLiteral("Lanterns")), std::nullopt);
    EXPECT_EQ(cinemaLength(QStringLiteral("lanterns ")), std::nullopt);
    EXPECT_EQ(cinemaLength(QString()), std::nullopt);
    // Checked while compiling: indices count from zero, so "flowers" is the second entry, and -1
    // stands for an id outside the table.
    static_assert(cinemaIndex("flowers") == 1 && cinemaIndex("nope") == -1);
}

TEST(Cinema, OnlyRegisteredScenesAreCinema)
{
    EXPECT_TRUE(isCinema(QStringLiteral("lanterns")));
    EXPECT_FALSE(isCinema(QString()));
    EXPECT_FALSE(isCinema(QStringLiteral("LANTERNS")));
    EXPECT_FALSE(isCinema(QStringLiteral("lanterns ")));
    for (const CinemaLength &entry : cinemaSeconds) {
        const QString id = idOf(entry);
        // A table entry without a scene passes too, as long as all three lookups agree that it has
        // none.
        EXPECT_EQ(isCinema(id), registeredCinemaScenes().contains(id)) << entry.id;
        EXPECT_EQ(isCinema(id), cinemaScene(entry.id) != nullptr) << entry.id;
    }
    // Null here means no earlier scene; the two checks below show that an id outside the table is
    // not taken in, so there is nothing to put back.
    EXPECT_EQ(setCinemaScene("not-a-spark", probe), nullptr);
    EXPECT_FALSE(isCinema(QStringLiteral("not-a-spark")));
    EXPECT_EQ(cinemaScene("not-a-spark"), nullptr);
}

// The shipped catalogue offers exactly the sparks of the scene table, in the table's order.
TEST(Cinema, TheCatalogueHoldsEverySceneOnceInTableOrder)
{
    const Catalogue catalogue = Catalogue::fromFile(QDir(zq::testing::sourceDir()).filePath("assets/shared/catalogue.json"));
    QStringList sparks, table;
    for (const Spark &spark : catalogue.sparks())
        sparks.append(spark.id);
    for (const CinemaLength &entry : cinemaSeconds)
        table.append(idOf(entry));
    // Comparing whole lists catches a missing spark, a repeated one and a swapped pair alike.
    EXPECT_EQ(sparks, table);
}

TEST(Cinema, PaintCinemaSendsAFrameToItsSceneInsideTheShot)
{
    ScopedScene scene(kSlot, probe);
    ASSERT_TRUE(isCinema(kSlot));
    gCalls = 0;
    QStringList warnings;
    // The 100 by 80 shot placed at (20, 10) covers x 20 to 119 and y 10 to 89. The pixels read
    // below are two opposite corners of it and neighbours one step outside, which keep the black
    // background.
    const QImage image = zq::testing::renderScene(kSlot, QSize(100, 80), 1, {}, &warnings, QPoint(20, 10), QSize(140, 100), Qt::black);
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(gLastSize, QSizeF(100, 80));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("; ").toStdString();
    EXPECT_EQ(image.pixel(20, 10), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(119, 89), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(19, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(120, 89), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 90), qRgb(0, 0, 0));
}

TEST(Cinema, UnknownIdsAndEmptyShotsDrawNothing)
{
    ScopedScene scene(kSlot, probe);
    gCalls = 0;
    // The probe sits under kSlot itself, so a lookup that ignored case would raise the count.
    for (const QString &id : {QStringLiteral("unknown"), kSlot.toUpper(), QString()}) {
        const QImage image = zq::testing::renderScene(id, QSize(50, 50), 1);
        EXPECT_EQ(image.pixel(25, 25), 0u) << id.toStdString();
    }
    EXPECT_EQ(gCalls, 0);
    // A shot without area returns at once and never reaches the scene.
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Canvas canvas(painter);
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(100, 0), QSizeF(0, 100)}) {
        paintCinema(kSlot, Shot{.canvas = canvas, .size = size});
        paintCinema(QStringLiteral("lanterns"), Shot{.canvas = canvas, .size = size});
    }
    painter.end();
    EXPECT_EQ(gCalls, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.pixel(x, y), 0u);
}

// Every scene copes with a shot without area by itself too, whoever calls it.
TEST(Cinema, EveryRegisteredSceneDrawsNothingOnAShotWithoutArea)
{
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Canvas canvas(painter);
    for (const QString &id : registeredCinemaScenes()) {
        const SceneFunction scene = cinemaScene(id.toStdString());
        ASSERT_NE(scene, nullptr) << id.toStdString();
        for (const QSizeF size : {QSizeF(0, 0), QSizeF(100, 0), QSizeF(0, 100)})
            scene(Shot{.canvas = canvas, .size = size});
        // The scenes share one canvas, so a layer left open by an early return would carry over
        // into the next scene; checking after each call names the one that left it.
        EXPECT_EQ(canvas.layerDepth(), 0) << id.toStdString();
    }
    painter.end();
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.pixel(x, y), 0u);
}
