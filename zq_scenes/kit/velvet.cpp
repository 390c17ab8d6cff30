#include "zq_scenes/kit/velvet.h"

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_scenes/kit/scene_sprites.h"

#include "zq_paint/canvas.h"
#include "zq_raster/raster.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// The curtain as it is drawn: the colour, then the shaded strips.
void paintCurtain(QPainter &p, const QRectF &rect, const QColor &colour, double folds, double sway)
{
    p.fillRect(rect, colour);
    if (folds > 0 && std::isfinite(folds) && std::isfinite(sway)) {
        // The strips end at the rows the painter can reach: kit::fillRect cuts a band every 64
        // device rows of a strip, and a curtain as tall as the window is painted into 32 of them.
        double top = rect.top(), bottom = rect.bottom();
        const QTransform device = p.deviceTransform();
        if (!literalDrawing() && device.type() <= QTransform::TxScale && device.m22() > 0) {
            const QRect reach = Canvas::reachableDeviceRect(p);
            top = std::max(top, (reach.top() - device.dy()) / device.m22());
            bottom = std::min(bottom, (reach.bottom() + 1 - device.dy()) / device.m22());
        }
        if (!(bottom > top))
            return;
        const double fw = rect.width() / folds;
        // Without anti-aliasing strips that share an edge tile exactly: no seam shows between folds.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < folds; ++i) {
            const double x0 = rect.left() + i * fw + (i % 2 == 0 ? sway : -sway);
            QLinearGradient shade(x0, 0, x0 + fw, 0);
            shade.setColorAt(0, QColor(0, 0, 0, 0x38));
            shade.setColorAt(0.35, QColor(0, 0, 0, 0));
            shade.setColorAt(0.6, QColor(255, 255, 255, 0x22));
            shade.setColorAt(1, QColor(0, 0, 0, 0x30));
            kit::fillRect(p, QRectF(x0, top, fw, bottom - top), shade);
        }
    }
}

} // namespace

void _velvet(Canvas &canvas, const QRectF &rect, const QColor &colour, double folds, double sway, const QRectF &hidden)
{
    if (rect.isEmpty())
        return;
    canvas.save();
    canvas.clip(rect);
    QPainter &p = canvas.painter();
    // Every device row inside an opaque curtain is the same (the strips run top to bottom, the
    // shading runs across): one band of rows is painted and copied down.
    const auto curtain = [&](QPainter &q) {
        q.save();
        q.setClipRect(rect, Qt::IntersectClip);
        paintCurtain(q, rect, colour, folds, sway);
        q.restore();
    };
    if (colour.alpha() != 255 || !paintCopied(p, rect, BandRepeat::down, curtain, {.covered = {wholePixelsWithin(p, hidden)}}))
        paintCurtain(p, rect, colour, folds, sway);
    canvas.restore();
}

} // namespace zq
