/*
 * Paints a round badge: a tinted disc with either one letter or a two-person mark on it. The
 * constructor works out the letter once from the name and fixes the widget's size, and painting
 * then reads only that stored state and the current theme. The group variant goes through the same
 * constructor with an empty name and then sets a flag that paintEvent checks before it draws any
 * letter.
 */
#include "app/friends/views/person_badge.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace zq {

PersonBadge::PersonBadge(const QString &name, int size, QWidget *parent) : QWidget(parent), _size(size)
{
    const QString trimmed = name.trimmed();
    // Cuts by grapheme, so an accented letter or an emoji made of several code units stays whole.
    // A blank name leaves the letter empty, and painting then shows a question mark.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    _letter = end > 0 ? trimmed.left(end).toUpper() : QString();
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PersonBadge *PersonBadge::group(int size, QWidget *parent)
{
    auto *badge = new PersonBadge(QString(), size, parent);
    badge->_group = true;
    return badge;
}

void PersonBadge::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.selected());
    painter.drawEllipse(disc);
    painter.setBrush(t.accent());
    if (_group) {
        // Two heads and shoulders.
        const qreal s = _size;
        for (const auto &[x, scale] : {std::pair{0.37, 0.9}, std::pair{0.63, 0.9}}) {
            painter.drawEllipse(QPointF(s * x, s * 0.40), s * 0.11 * scale, s * 0.11 * scale);
            QPainterPath body;
            body.addRoundedRect(QRectF(s * (x - 0.17), s * 0.56, s * 0.34, s * 0.2), s * 0.1, s * 0.1);
            painter.drawPath(body);
        }
        return;
    }
    QFont font = t.font(TextStyle::label);
    // Two fifths of the badge, but at least 10 pixels: size 40 gives 16, while size 20 would give
    // 8 and gets 10.
    font.setPixelSize(qMax(10, _size * 2 / 5));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(t.accent());
    painter.drawText(disc, Qt::AlignCenter, _letter.isEmpty() ? QStringLiteral("?") : _letter);
}

} // namespace zq
