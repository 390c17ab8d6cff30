#include "zq_scenes/kit/small_fill.h"

#include "zq_scenes/kit/cinema_kit.h"

#include <QPainter>

namespace zq::kit {
namespace {

// An anti-aliased row of a small shape makes a few spans; Qt hands a blend of about a hundred spans
// to its thread pool.
constexpr double kSmallRows = 16;

} // namespace

void smallFill(Canvas &canvas, const QPainterPath &path, const QColor &colour)
{
    QPainter &painter = canvas.painter();
    if (colour.alpha() == 0 || colour.alpha() == 255 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || !(painter.deviceTransform().mapRect(path.controlPointRect()).height() < kSmallRows)) {
        fill(canvas, path, colour);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
}

} // namespace zq::kit
