#include "zq_scenes/cinema.h"
#include "zq_scenes/lanterns.h"

#include "zq_scenes/tests/scene_contract.h"

#include <gtest/gtest.h>

using namespace zq;

namespace {

int gCalls = 0;
QSizeF gLastSize;

void probe(const Shot &shot)
{
    ++gCalls;
    gLastSize = shot.size;
    shot.canvas.painter().fillRect(QRectF(-500, -500, 5000, 5000), Qt::green); // far beyond the shot
}

// Registers a scene for one test and puts back whatever was there.
class ScopedScene {
public:
    ScopedScene(const char *id, SceneFunction scene)
        : _id(id)
        , _previous(setCinemaScene(id, scene))
    {
    }
    ~ScopedScene() { setCinemaScene(_id, _previous); }

private:
    const char *_id;
    SceneFunction _previous;
};

} // namespace

TEST(Cinema, TheTableHoldsTwentyFourSparksWithTheirLengths)
{
    ASSERT_EQ(cinemaSeconds.size(), 24u);
    EXPECT_EQ(cinemaSeconds.front().id, "lanterns");
    EXPECT_EQ(cinemaSeconds.back().id, "fairground");
    const std::pair<const char *, double> lengths[] = {
        {"lanterns", 6.6}, {"confetti", 6.0}, {"hearts", 6.2}, {"stars", 6.4}, {"parade", 6.6}, {"puzzle", 6.2},
    };
    for (const auto &[id, seconds] : lengths)
        EXPECT_EQ(cinemaLength(QString::fromLatin1(id)), seconds) << id;
    EXPECT_EQ(cinemaLength(QStringLiteral("Lanterns")), std::nullopt);
    EXPECT_EQ(cinemaLength(QString()), std::nullopt);
    static_assert(cinemaIndex("flowers") == 1 && cinemaIndex("nope") == -1);
}

TEST(Cinema, OnlyRegisteredScenesAreCinema)
{
    EXPECT_TRUE(isCinema(QStringLiteral("lanterns")));
    EXPECT_FALSE(isCinema(QString()));
    EXPECT_FALSE(isCinema(QStringLiteral("LANTERNS")));
    EXPECT_FALSE(isCinema(QStringLiteral("lanterns ")));
    for (const CinemaLength &entry : cinemaSeconds) {
        const QString id = QString::fromLatin1(entry.id.data(), qsizetype(entry.id.size()));
        EXPECT_EQ(isCinema(id), registeredCinemaScenes().contains(id)) << entry.id;
    }
    EXPECT_EQ(setCinemaScene("not-a-spark", probe), nullptr);
    EXPECT_FALSE(isCinema(QStringLiteral("not-a-spark")));
}

TEST(Cinema, PaintCinemaSendsAFrameToItsSceneInsideTheShot)
{
    ScopedScene scene("fairground", probe);
    ASSERT_TRUE(isCinema(QStringLiteral("fairground")));
    gCalls = 0;
    QStringList warnings;
    const QImage image = zq::testing::renderScene(QStringLiteral("fairground"), QSize(100, 80), 1, {}, &warnings,
                                                  QPoint(20, 10), QSize(140, 100), Qt::black);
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
    ScopedScene scene("fairground", probe);
    gCalls = 0;
    for (const QString &id : {QStringLiteral("unknown"), QStringLiteral("Fairground"), QString()}) {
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
        paintCinema(QStringLiteral("fairground"), Shot{.canvas = canvas, .size = size});
        paintCinema(QStringLiteral("lanterns"), Shot{.canvas = canvas, .size = size});
        _lanterns(Shot{.canvas = canvas, .size = size});
    }
    painter.end();
    EXPECT_EQ(gCalls, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.pixel(x, y), 0u);
}
