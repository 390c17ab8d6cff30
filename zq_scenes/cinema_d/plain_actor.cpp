#include "zq_scenes/cinema_d/plain_actor.h"

#include "zq_scenes/cinema_d/turned_picture.h"
#include "zq_scenes/scene_sprites.h"

#include "zq_paint/blur.h"
#include "zq_paint/geometry.h"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// The kit's shadow under a figure: a soft ellipse kept per size and colour (the same id, so the
// kit's and this one share their kept blur).
void shadow(Canvas &canvas, double x, double y, double size, const kit::ActorStyle &style)
{
    // In steps a blur of 7 cannot show, as the kit rounds them.
    const double e = std::round(std::clamp(-style.lift / 260, 0.0, 0.6) * 256) / 256;
    const double squash = std::round(style.scaleX * 256) / 256;
    const double sw = 0.56 * size * (1 - e) * squash, sh = 0.075 * size;
    QPainterPath ellipse = newPath();
    ellipse.addEllipse(QPointF(0, 0), sw / 2, sh / 2);
    const QColor shade = rgb(0x140C22, style.shadow * 0.3 * (1 - e));
    if (shade.alpha() == 0)
        return;
    const quint64 bits = shade.rgba64();
    const quint64 id = SceneSprites::idOf({0x73686164, sw, sh, double(bits >> 32), double(bits & 0xFFFFFFFFu)});
    canvas.save();
    canvas.translate(x, y + 5);
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing);
    drawBlurred(
        painter, ellipse.boundingRect(), 7,
        [&](QPainter &p) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawPath(ellipse);
        },
        4.0, {}, id);
    canvas.restore();
}

} // namespace

void plainActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
    const kit::ActorStyle &style)
{
    if (SceneSprites::literal() || image.isNull()) {
        kit::actor(canvas, image, x, y, size, style);
        return;
    }
    if (style.shadow > 0)
        shadow(canvas, x, y, size, style);
    canvas.save();
    canvas.translate(x, y + style.lift);
    canvas.rotate(style.rot);
    canvas.scale(style.scaleX, style.scaleY);
    const QRectF box(-size / 2, -0.92 * size, size, size);
    QPainter &painter = canvas.painter();
    const bool washed = style.tint.has_value() || style.lightAmt > 0;
    const PictureWash wash{
        style.tint, style.light, style.lightAmt, style.lightAt.value_or(QPointF(0.34 * size, -0.46 * size)), 0.95 * size};
    const bool laid = reach && drawTurnedPicture(painter, box, image, *reach, washed ? &wash : nullptr);
    canvas.restore();
    if (!laid) {
        // What our sampling cannot lay the kit draws: the figure alone, its shadow is down.
        kit::actor(canvas, image, x, y, size,
            {.lift = style.lift,
                .light = style.light,
                .lightAmt = style.lightAmt,
                .lightAt = style.lightAt,
                .rot = style.rot,
                .shadow = 0,
                .scaleX = style.scaleX,
                .scaleY = style.scaleY,
                .tint = style.tint});
    }
}

} // namespace zq
