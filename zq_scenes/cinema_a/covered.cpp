#include "zq_scenes/cinema_a/covered.h"

#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"
#include "zq_paint/colour.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace zq::kit {
namespace {

// kit::backdrop's rows of one colour (its colours are Qt's own, the gradient laid along one line of
// pixels), filled only above the device row `end`. A clip would do the same, but Qt then takes a
// slower way for each of the many one-colour rectangles. False, having drawn nothing, where the
// backdrop is not drawn as rows.
bool rowsAbove(QPainter &painter, const QLinearGradient &gradient, double w, double h, double end)
{
    if (painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    for (const QGradientStop &stop : gradient.stops())
        if (stop.second.alpha() != 255)
            return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0))
        return false;
    const QPointF from = t.map(QPointF(0, 0)), to = t.map(QPointF(w, h));
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 && std::abs(v) < 1e6; };
    if (!whole(from.x()) || !whole(from.y()) || !whole(to.x()) || !whole(to.y()) || !std::isfinite(end))
        return false;
    const int left = int(std::lround(from.x())), top = int(std::lround(from.y()));
    const int columns = int(std::lround(to.x())) - left, rows = int(std::lround(to.y())) - top;
    if (columns <= 0 || rows <= 0)
        return true;
    QImage line(rows, 1, QImage::Format_ARGB32_Premultiplied);
    {
        QLinearGradient along(0, 0, rows, 0);
        along.setStops(gradient.stops());
        QPainter p(&line);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, rows, 1), along);
    }
    const auto *colour = reinterpret_cast<const QRgb *>(line.constScanLine(0));
    const int shown = std::clamp(int(std::ceil(end)) - top, 0, rows);
    painter.save();
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < shown;) {
        int run = 1;
        while (y + run < shown && colour[y + run] == colour[y])
            ++run;
        painter.fillRect(QRect(left, top + y, columns, run), QColor::fromRgb(colour[y]));
        y += run;
    }
    painter.restore();
    return true;
}

} // namespace

void backdropAbove(const Shot &shot, double zoom, double coveredFrom, const QList<QColor> &colours, const QList<double> &stops)
{
    const StageFit fit = fitStage(shot.size);
    const double w = shot.size.width(), h = shot.size.height();
    if (SceneSprites::literal() || !(fit.scale > 0) || colours.isEmpty()) {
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
    if (rowsAbove(painter, g, w, h, painter.deviceTransform().map(QPointF(0, y)).y()))
        return;
    painter.save();
    clipTo(painter, QRectF(0, 0, w, y));
    backdrop(shot, colours, stops);
    painter.restore();
}

} // namespace zq::kit
