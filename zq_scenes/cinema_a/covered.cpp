#include "zq_scenes/cinema_a/covered.h"

#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"

#include <cmath>

namespace zq::kit {

void backdropAbove(const Shot &shot, double zoom, double coveredFrom, const QList<QColor> &colours, const QList<double> &stops)
{
    const StageFit fit = fitStage(shot.size);
    if (SceneSprites::literal() || !(fit.scale > 0)) {
        backdrop(shot, colours, stops);
        return;
    }
    // The row as Stage places it: fitted, then zoomed about the stage's centre.
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = 1;
    const double y = fit.offsetY + fit.scale * (450 + zoom * (coveredFrom - 450));
    QPainter &painter = shot.canvas.painter();
    painter.save();
    clipTo(painter, QRectF(0, 0, shot.size.width(), y));
    backdrop(shot, colours, stops);
    painter.restore();
}

} // namespace zq::kit
