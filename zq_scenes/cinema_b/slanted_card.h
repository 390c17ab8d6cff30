#pragma once

// kit::paper and kit::noteCard as they look, with the card's gradient filled by gradientFill: a
// card turned by a hair makes Qt work its gradient out pixel by pixel on its thread pool, most of
// the cost of a frame's card.

#include "zq_scenes/cinema_kit.h"

namespace zq::kit {

void slantedPaper(Canvas &canvas, const QPointF &centre, double width, double height, const PaperStyle &style = {});
void slantedNoteCard(const Shot &shot, const QPointF &centre, const QColor &ink, double appear, double height, double width,
                     double reveal, const NoteStyle &style = {});

} // namespace zq::kit
