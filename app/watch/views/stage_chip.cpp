/*
 * Lays a label and an optional button in a row over a painted pill. The accessible name is set
 * along with the text, so both must change together through setText().
 */
#include "app/watch/views/stage_chip.h"

#include "app/ui/controls/button.h"
#include "app/ui/theme.h"
#include "app/watch/views/room_paint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zq {

StageChip::StageChip(const QString &text, const QString &buttonLabel, std::function<void()> action, QWidget *parent)
    : QWidget(parent), _text(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    // Without a button the text keeps 14 px on both sides; a button sits closer to the rounded
    // end, at 6 px.
    row->setContentsMargins(14, 6, buttonLabel.isEmpty() ? 14 : 6, 6);
    row->setSpacing(8);
    _text->setTextFormat(Qt::PlainText);
    _text->setText(text);
    _text->setFont(roomFont(13, QFont::DemiBold));
    QPalette colours = _text->palette();
    colours.setColor(QPalette::WindowText, darkTheme().onCard());
    _text->setPalette(colours);
    row->addWidget(_text);
    if (!buttonLabel.isEmpty()) {
        _button = new Button(Button::Kind::filled, buttonLabel, this);
        _button->setCompact(true);
        // Calling an empty std::function throws, so the click is connected only when there is an
        // action.
        if (action)
            connect(_button, &QAbstractButton::clicked, this, [action] { action(); });
        row->addWidget(_button);
    }
    setAccessibleName(text);
}

void StageChip::setText(const QString &text)
{
    _text->setText(text);
    setAccessibleName(text);
}

QString StageChip::text() const
{
    return _text->text();
}

void StageChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkTheme().card());
    // The half-pixel inset keeps the smoothed edge inside the widget. A chip 40 px high gets a box
    // of 39 and a radius of 19.5, which makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

} // namespace zq
