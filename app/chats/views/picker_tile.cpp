/*
 * Paints a button by hand and measures it with the same fonts and paddings, so the size hint and
 * the painting must change together. Highlight, press, focus and disabled state each alter a
 * different part of the look.
 */
#include "app/chats/views/picker_tile.h"

#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace zq {

namespace {
constexpr int kPadX = 14;
constexpr int kPadY = 9;
constexpr qreal kRadius = 10;
} // namespace

PickerTile::PickerTile(const QString &title, const QColor &colour, bool highlight, const QString &badge, QWidget *parent)
    : QAbstractButton(parent)
    , _colour(colour)
    , _highlight(highlight)
    , _badge(badge)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QFont PickerTile::_titleFont() const
{
    QFont font = theme().font(TextStyle::label);
    font.setWeight(_highlight ? QFont::DemiBold : QFont::Normal);
    return font;
}

// With a title 60 wide and a badge 20 wide, the width is 60 + 28 + 20 + 6 = 114. Painting then
// starts the title at 14 + 20 + 6 = 40 and leaves it 114 - 40 - 7 = 67, enough for its 60.
QSize PickerTile::sizeHint() const
{
    const QFontMetrics title(_titleFont());
    int width = title.horizontalAdvance(text()) + 2 * kPadX;
    if (!_badge.isEmpty())
        width += QFontMetrics(theme().font(TextStyle::small)).horizontalAdvance(_badge) + 6;
    return QSize(width, title.height() + 2 * kPadY);
}

void PickerTile::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so it fades box, badge and title alike.
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    // The half-pixel inset centres a 1-wide outline on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = t.card();
    QColor border = t.divider();
    if (_highlight) {
        fill = _colour;
        fill.setAlphaF(0.08);
        border = _colour;
        border.setAlphaF(0.6);
    }
    // Comes after the highlight so that its stronger tint wins; plain tiles get it too.
    if (isDown()) {
        fill = _colour;
        fill.setAlphaF(0.16);
    }
    painter.setPen(QPen(hasFocus() ? t.focus() : border, hasFocus() ? 1.5 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kRadius, kRadius);
    qreal x = kPadX;
    if (!_badge.isEmpty()) {
        painter.setFont(t.font(TextStyle::small));
        painter.setPen(t.warning());
        const QRectF badgeBox(x, 0, width(), height());
        painter.drawText(badgeBox, Qt::AlignVCenter | Qt::AlignLeft, _badge);
        x += QFontMetrics(t.font(TextStyle::small)).horizontalAdvance(_badge) + 6;
    }
    painter.setFont(_titleFont());
    painter.setPen(_colour);
    painter.drawText(QRectF(x, 0, width() - x - kPadX / 2.0, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace zq
