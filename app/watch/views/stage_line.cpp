/*
 * Makes a label that wraps and centres its text, with the font and colour set on it; markup in a
 * title shows as typed, and a given parent owns the label.
 */
#include "app/watch/views/stage_line.h"

#include "app/watch/views/room_paint.h"

#include <QLabel>

namespace zq {

QLabel *stageLine(const QString &text, int pixels, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(roomFont(pixels, weight));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

} // namespace zq
