#pragma once

#include "zq_paint/text_block.h"

#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace zq {

// Short one-line texts drawn again and again at the same few sizes (a gesture's floating emoji) as
// kept pictures. A colour emoji is a compressed bitmap in its font, and the text engine decodes it
// anew for every size it draws, which cost a row of gesturing characters most of its frame.
// Pictures are made at the painter's device scale and laid on whole device pixels, as the text
// engine lays glyphs; a painter that rotates or stretches gets the text drawn as it is.
namespace TextSprites {

// The text's laid-out size in `style`, as TextBlock::layout(text, style).size().
QSizeF size(const QString &text, const TextStyle &style);

// Draws the text with its top-left at `topLeft`, in the style's colour.
void draw(QPainter &painter, const QString &text, const TextStyle &style, const QPointF &topLeft);

// Forgets every kept picture (for tests and when fonts change).
void clear();

} // namespace TextSprites
} // namespace zq
