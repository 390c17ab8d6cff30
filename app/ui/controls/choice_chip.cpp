/*
 * Draws a checkable pill whose width stays the same whether or not it is chosen, so choosing one
 * does not shift its neighbours.
 */
#include "app/ui/controls/choice_chip.h"

#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

namespace {

constexpr int kPaddingX = 14;
constexpr int kHeight = 34;
constexpr int kCheck = 14;

} // namespace

ChoiceChip::ChoiceChip(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    setFont(theme().font(TextStyle::label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize ChoiceChip::sizeHint() const
{
    // Room for the check mark and its gap of 6 is counted even when unchecked: a text 50 wide
    // gives 28 + 14 + 6 + 50 = 98.
    return {2 * kPaddingX + kCheck + 6 + QFontMetrics(font()).horizontalAdvance(text()), kHeight};
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(isChecked() ? t.accent() : t.divider(), 1));
    painter.setBrush(isChecked() ? t.selected() : t.card());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    int left = kPaddingX;
    if (isChecked()) {
        Icons::paint(painter, Icon::check, QRectF(left, (height() - kCheck) / 2.0, kCheck, kCheck), t.accent());
        left += kCheck + 6;
    } else {
        // Half the unused check space goes before the text, which centres it: at width 98, a text
        // of 50 starts at 24 and leaves 24 after it. Checked, it starts at 34.
        left += (kCheck + 6) / 2;
    }
    if (hasFocus()) {
        painter.setPen(QPen(t.focus(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
    }
    painter.setPen(isChecked() ? t.accent() : t.ink());
    painter.setFont(font());
    painter.drawText(QRect(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace zq
