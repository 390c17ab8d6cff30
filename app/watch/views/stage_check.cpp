/*
 * Draws one check line whose round mark fades from grey dots to a green tick or back. The
 * constructor starts the fade at the earlier state and then sends it to the present one, so a
 * newly made widget can still show a change. The text and its colours are fixed at construction;
 * fade steps repaint only the strip that holds the mark.
 */
#include "app/watch/views/stage_check.h"

#include "app/ui/theme.h"
#include "app/watch/views/room_paint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zq {

// Without an earlier state the fade starts at `done` and has nothing to turn. The repainted strip
// is 24 px wide because the mark, centred at 11 with radius 10, ends at 21, short of the text at
// 30.
StageCheck::StageCheck(bool done, const QString &text, Timers &timers, bool reduced, std::optional<bool> was, QWidget *parent)
    : QWidget(parent), _fade(timers, reduced, was.value_or(done), [this] { update(QRect(0, 0, 24, height())); })
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(30, 2, 0, 2);
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(roomFont(13, done ? QFont::DemiBold : QFont::Normal));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, done ? darkTheme().onCard() : darkTheme().softOnCard());
    label->setPalette(colours);
    row->addWidget(label, 1);
    setAccessibleName(text);
    setAccessibleDescription(done ? QStringLiteral("done") : QStringLiteral("not done"));
    _fade.setDone(done);
}

void StageCheck::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(11, height() / 2.0);
    const double progress = _fade.progress();
    painter.setPen(Qt::NoPen);
    // Between the two states both marks are drawn: at progress 0.25 the dots have opacity 0.75 and
    // the tick 0.25.
    if (progress < 1) {
        painter.setOpacity(1 - progress);
        painter.setBrush(QColor(0xD9, 0xD0, 0xDB));
        painter.drawEllipse(centre, 10, 10);
        painter.setBrush(QColor(0x8A, 0x7E, 0x8D));
        for (int dot = -1; dot <= 1; ++dot)
            painter.drawEllipse(centre + QPointF(dot * 4.5, 0), 1.4, 1.4);
    }
    if (progress > 0) {
        painter.setOpacity(progress);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme().success());
        painter.drawEllipse(centre, 10, 10);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{centre + QPointF(-4.5, 0.5), centre + QPointF(-1.2, 3.8), centre + QPointF(4.8, -3.4)});
    }
}

} // namespace zq
