#include "zq_scenes/cinema_c/velvet.h"

#include "zq_scenes/cinema_kit.h"

#include <QLinearGradient>

#include <cmath>

namespace zq {

void _velvet(Canvas &canvas, const QRectF &rect, const QColor &colour, double folds, double sway)
{
    if (rect.isEmpty())
        return;
    canvas.save();
    canvas.clip(rect);
    QPainter &p = canvas.painter();
    p.fillRect(rect, colour);
    if (folds > 0 && std::isfinite(folds) && std::isfinite(sway)) {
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
            kit::fillRect(p, QRectF(x0, rect.top(), fw, rect.height()), shade);
        }
    }
    canvas.restore();
}

} // namespace zq
