/*
 * Draws a round button from its stored state. The icon and alert setters record a value and ask
 * for a repaint, and paintEvent works out fill, focus ring and glyph afresh from the alert, hover,
 * focus and enabled state. An emoji given at construction takes the place of any icon.
 */
#include "app/watch/views/mini_button.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace zq {

MiniButton::MiniButton(std::optional<Icon> icon, const QString &text, QWidget *parent) : QAbstractButton(parent), _icon(icon)
{
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(text);
}

MiniButton::MiniButton(const QString &emoji, QWidget *parent) : MiniButton(std::nullopt, emoji, parent)
{
    // Set after delegation, which has already used the emoji as the text; a later setText changes
    // the tooltip and accessible name but not the drawn emoji.
    _emoji = emoji;
}

void MiniButton::setIcon(Icon icon)
{
    _icon = icon;
    update();
}

void MiniButton::setText(const QString &text)
{
    QAbstractButton::setText(text);
    setToolTip(text);
    setAccessibleName(text);
}

void MiniButton::setAlert(bool alert)
{
    _alert = alert;
    update();
}

void MiniButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = _alert ? theme().danger() : QColor(Qt::white);
    // Alert outranks hover: 0.55 with it on, else 0.26 under the mouse and 0.16 at rest; a
    // disabled button does not brighten.
    fill.setAlphaF(_alert ? 0.55 : (underMouse() && isEnabled() ? 0.26 : 0.16));
    painter.setPen(hasFocus() ? QPen(theme().palette.blush, 1.5) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const QRectF glyph(circle.center().x() - 8.5, circle.center().y() - 8.5, 17, 17);
    if (!_emoji.isEmpty()) {
        QFont font = this->font();
        font.setFamilies({theme().emojiFamily, theme().sansFamily});
        font.setPixelSize(17);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, _emoji);
        return;
    }
    if (_icon) {
        QColor ink(Qt::white);
        if (!isEnabled())
            ink.setAlphaF(0.38);
        Icons::paint(painter, *_icon, glyph, ink, *_icon == Icon::play || *_icon == Icon::pause);
    }
}

} // namespace zq
