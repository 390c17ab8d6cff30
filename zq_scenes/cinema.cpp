#include "zq_scenes/cinema.h"

#include "zq_raster/raster.h"

namespace zq {
namespace {

// Zero-initialised before any registration runs, whatever the order of static initialisers.
SceneFunction gScenes[cinemaSeconds.size()] = {};

int indexOf(const QString &id)
{
    const QByteArray utf8 = id.toUtf8();
    return cinemaIndex(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace

std::optional<double> cinemaLength(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return cinemaSeconds[size_t(i)].seconds;
}

bool isCinema(const QString &id)
{
    const int i = indexOf(id);
    return i >= 0 && gScenes[i] != nullptr;
}

void paintCinema(const QString &id, const Shot &shot)
{
    const int i = indexOf(id);
    if (i < 0 || !gScenes[i] || fitStage(shot.size).scale <= 0)
        return;
    // Scenes draw into a bleed beyond the window; the clip keeps that off whatever lies around the shot.
    shot.canvas.save();
    shot.canvas.clip(QRectF(QPointF(0, 0), shot.size));
    const FrameReach reach(shot.canvas.painter());
    gScenes[i](shot);
    shot.canvas.restore();
}

QStringList registeredCinemaScenes()
{
    QStringList ids;
    for (size_t i = 0; i < cinemaSeconds.size(); ++i)
        if (gScenes[i])
            ids.append(QString::fromUtf8(cinemaSeconds[i].id.data(), qsizetype(cinemaSeconds[i].id.size())));
    return ids;
}

SceneFunction cinemaScene(std::string_view id)
{
    const int i = cinemaIndex(id);
    return i < 0 ? nullptr : gScenes[i];
}

SceneFunction setCinemaScene(std::string_view id, SceneFunction scene)
{
    const int i = cinemaIndex(id);
    if (i < 0)
        return nullptr;
    SceneFunction previous = gScenes[i];
    gScenes[i] = scene;
    return previous;
}

} // namespace zq
