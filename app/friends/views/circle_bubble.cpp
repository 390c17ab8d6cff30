/*
 * Builds a column of two labels and paints the rounded box behind them itself. The labels are the
 * only store of the sender and the text, which the getters read back.
 */
#include "app/friends/views/circle_bubble.h"

#include "app/ui/controls/wrap_label.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zq {

CircleBubble::CircleBubble(bool mine, const QString &who, const QString &text, QWidget *parent)
    : QWidget(parent), _mine(mine)
{
    const Theme &t = theme();
    setAccessibleName(tr("Circle moment"));
    setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(2);
    _who = new QLabel(who, this);
    // Plain text, so markup in a name is shown as typed and not rendered.
    _who->setTextFormat(Qt::PlainText);
    _who->setFont(t.font(TextStyle::caption));
    QPalette grey = _who->palette();
    grey.setColor(QPalette::WindowText, t.softInk());
    _who->setPalette(grey);
    column->addWidget(_who);
    _text = new WrapLabel(text, this);
    _text->setFont(t.font(TextStyle::body));
    // A hidden label takes no room in the column, so an empty text leaves no gap.
    _text->setVisible(!text.isEmpty());
    column->addWidget(_text);
}

QString CircleBubble::who() const
{
    return _who->text();
}

QString CircleBubble::text() const
{
    return _text->text();
}

void CircleBubble::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The 1-wide pen is centred on the path: in a widget 100 wide the path runs from 0.5 to 99.5,
    // which keeps the whole outline inside.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(box, _mine ? t.selected() : t.card());
    painter.setPen(QPen(t.divider(), 1));
    painter.drawPath(box);
}

} // namespace zq
