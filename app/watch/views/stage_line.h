#pragma once

#include <QFont>

class QColor;
class QLabel;
class QString;
class QWidget;

namespace zq {

// A centred, wrapping line of plain text in the theatre's type, as the stage's cards and stages
// write their titles and notes.
QLabel *stageLine(const QString &text, int pixels, QFont::Weight weight, const QColor &colour, QWidget *parent);

} // namespace zq
