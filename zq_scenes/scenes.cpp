/*
 * Paints one frame, either by handing the fields to a cinema scene or by building a simpler scene
 * here. That simpler path lays the background in window units, then switches to stage units for
 * the ground, the particles and, on top, the avatar. The drawing step returns the avatar's
 * position, so it has to run first. Nothing is carried over between frames except the background
 * picture held in the sprite cache.
 */
#include "zq_scenes/scenes.h"

#include "zq_scenes/cinema.h"
#include "zq_scenes/kit/scene_figures.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"

#include "zq_paint/colour.h"
#include "zq_paint/shapes.h"

#include <QLinearGradient>

#include <cmath>

namespace zq {

void SceneCanvas::paint(QPainter &painter, const QSizeF &size) const
{
    Canvas canvas(painter);
    paint(canvas, size);
}

void SceneCanvas::paint(Canvas &canvas, const QSizeF &size) const
{
    const StageFit fit = fitStage(size);
    // Returning here, ahead of the save below, leaves the painter untouched.
    if (fit.scale <= 0)
        return;
    if (isCinema(id)) {
        paintCinema(id, Shot{.canvas = canvas,
                             .size = size,
                             .time = time,
                             .title = title,
                             .detail = detail,
                             .avatar = avatar,
                             .characters = characters,
                             .partner = partner,
                             .reduceMotion = reduceMotion,
                             .fontFamily = fontFamily});
        return;
    }
    QPainter &p = canvas.painter();
    p.save();
    // A clip the caller has already set is narrowed rather than replaced, so the scene stays
    // inside it.
    p.setClipRect(QRectF(QPointF(0, 0), size), p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, colors[0]);
    background.setColorAt(1, colors[1]);
    // The same diagonal in every frame of a show: kept at the device's resolution, it is only
    // copied, a fifth of what Qt's gradient fill of the whole window costs.
    const quint64 backgroundId = SceneSprites::idOf({0x66616C6C, double(colors[0].rgba()), double(colors[1].rgba())});
    // The id needs only the two colours, since drawKept adds the picture's size and scale to its
    // key.
    SceneSprites::drawKept(p, backgroundId, QRectF(QPointF(0, 0), size), 1,
                           [&](QPainter &picture) { picture.fillRect(QRectF(QPointF(0, 0), size), background); });
    // Asked while the transform is the one the clip was set under: once scaled, Qt hands it back off.
    const std::optional<PixelReach> reach = literalDrawing() ? std::nullopt : wholePixelReach(p);
    p.translate(fit.offsetX, fit.offsetY);
    p.scale(fit.scale, fit.scale);
    const Actor actor = _draw(SceneFigures(p));
    _paintAvatar(p, actor, reach);
    p.restore();
}

QPointF SceneCanvas::particleAt(int i, double m)
{
    const double x = std::fmod(211.0 * i + 90, 1340.0) + 18 * std::sin(i + m);
    // Each particle climbs 36 units a second and wraps after 640: i = 10 at m = 0 gives 710, so
    // rise 70 and y 630.
    double rise = std::fmod(71.0 * i + 36 * m, 640.0);
    // fmod keeps the sign of its first argument, so a negative m needs this to stay within 0 to
    // 640.
    if (rise < 0)
        rise += 640;
    return {x, 700 - rise};
}

Actor SceneCanvas::_draw(const SceneFigures &figures) const
{
    // Reduced motion freezes the particles at 2.6 seconds and, with b at zero, stops the bob.
    const double m = reduceMotion ? 2.6 : time;
    const double b = reduceMotion ? 0 : std::sin(2 * m);
    auto ground = [&](const QColor &colour) { figures.flat(oval(80, 545, 1280, 290), colour); };
    ground(withAlpha(colors[1], 0.55));
    for (int i = 0; i < 14; ++i) {
        const QPointF at = particleAt(i, m);
        const int v = i % 3;
        if (partner)
            figures.heart(rgb("D1364B", 0.55), at.x(), at.y(), 16 + 6 * v);
        else
            figures.star(rgb("E8BC67", 0.8), at.x(), at.y(), 8 + 4 * v);
    }
    return Actor(720, 430, 0, -8 * b);
}

void SceneCanvas::_paintAvatar(QPainter &canvas, const Actor &actor, const std::optional<PixelReach> &reach) const
{
    if (avatar.isNull())
        return;
    const double s = reduceMotion ? 0 : 0.012 * std::sin(2.2 * time);
    canvas.save();
    canvas.translate(actor.x, actor.y + actor.bob + 101 * avatarScale);
    // The actor's angle is in radians, while QPainter turns by degrees.
    canvas.rotate(actor.rot * 180 / M_PI);
    canvas.scale(1 - s, 1 + s);
    const double a = 350 * avatarScale;
    // The origin lies 92 % down the picture, so the stretch and the turn pivot near its foot: at a
    // = 350 it spans -322 to 28.
    const QRectF box(-a / 2, -0.92 * a, a, a);
    // Qt samples a turned picture through its general path and hands the blend to its thread pool.
    if (!reach || !drawTurnedPicture(canvas, box, avatar, *reach)) {
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(box, avatar);
    }
    canvas.restore();
}

} // namespace zq
