#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace zq {

// The room's text and the drawing helpers its views share; its colours are darkTheme()'s.

// Text in the app's sans family at `pixels`, with the emoji face behind it.
QFont roomFont(int pixels, QFont::Weight weight = QFont::Normal);
QFont emojiFont(int pixels);
// An emoji drawn once at `pixels` for a screen of `ratio` and kept: colour emoji are pictures in the
// font, and decoding one on every frame costs more than the rest of a frame.
QImage emojiPicture(const QString &emoji, int pixels, double ratio);
// A solid fill in bands of fewer rows than the raster engine hands to its thread pool, which costs
// more than the fill itself on one core.
void fillInBands(QPainter &painter, const QRect &area, const QColor &colour);

} // namespace zq
