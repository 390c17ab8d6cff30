#pragma once

#include "zq_paint/text_block.h"

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace zq::kit {

// TextBlock::draw as it looks, for texts that reach the screen large. Qt draws a glyph bigger than
// 64 device pixels by turning the whole text into one path and filling it, which costs a message on
// a 2x screen several milliseconds a frame. Here each glyph's outline (taken once per text) is
// rendered on its own by our anti-aliased scan converter into one coverage picture, which is
// then laid 1:1: the same outlines at the same place, so the same pixels within a level or two.
// Smaller glyphs, colour glyphs, a painter that is not laying its colour plainly, and the literal
// drawing go to Qt as before.
void drawTextBlock(QPainter &painter, const TextBlock &block, const QPointF &topLeft, const QColor &colour);

// Forgets the outlines kept for recent texts.
void dropKeptOutlines();

} // namespace zq::kit
