#pragma once

#include "zq_scenes/cinema_kit.h"

#include <QColor>
#include <QPointF>

namespace zq {

// kit::noteCard as it looks, with the card's shade filled by fillLinear (run_fills.h) once the card
// is opaque: Qt fills the turned card's gradient through its general path and hands the blend to
// its thread pool, the largest cost of a frame with a card at 2x. The shadow, edge and words are
// the kit's own; a card still fading in, and the literal drawing, are the kit's noteCard.
void noteCardByRuns(const Shot &shot, const QPointF &centre, const QColor &ink, double appear, double height, double width,
                    double reveal, const kit::NoteStyle &style = {});

} // namespace zq
