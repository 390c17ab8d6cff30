#include "zq_scenes/cinema_a/covered.h"

#include "zq_scenes/cinema_kit_p.h"
#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"
#include "zq_paint/colour.h"
#include "zq_raster/raster.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace zq::kit {
void backdropAbove(const Shot &shot, double zoom, double coveredFrom, const QList<QColor> &colours, const QList<double> &stops)
{
    const StageFit fit = fitStage(shot.size);
    const double w = shot.size.width(), h = shot.size.height();
    if (literalDrawing() || !(fit.scale > 0) || colours.isEmpty()) {
        backdrop(shot, colours, stops);
        return;
    }
    // The row as Stage places it: fitted, then zoomed about the stage's centre.
    if (!std::isfinite(zoom) || zoom <= 0)
        zoom = 1;
    const double y = fit.offsetY + fit.scale * (450 + zoom * (coveredFrom - 450));
    // The gradient kit::backdrop lays.
    QLinearGradient g(0, 0, 0, h);
    const qsizetype n = colours.size();
    for (qsizetype i = 0; i < n; ++i)
        g.setColorAt(clamp01(i < stops.size() ? stops[i] : (n > 1 ? double(i) / double(n - 1) : 0.0)), colours[i]);
    QPainter &painter = shot.canvas.painter();
    if (fillByRows(painter, g, w, h, painter.deviceTransform().map(QPointF(0, y)).y()))
        return;
    // Qt rounds a clip to the nearest device row, which would leave a clear row where the covering
    // edge crosses one above its middle: the clip ends below every row that edge touches, as
    // fillByRows fills them.
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform fromDevice = device.inverted(&invertible);
    double end = y;
    if (invertible && device.type() <= QTransform::TxScale)
        end = fromDevice.map(QPointF(0, std::ceil(device.map(QPointF(0, y)).y()) + 0.25)).y();
    painter.save();
    clipTo(painter, QRectF(0, 0, w, end));
    backdrop(shot, colours, stops);
    painter.restore();
}

} // namespace zq::kit
