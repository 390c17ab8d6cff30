/*
 * Draws a selectable card around a thumbnail and runs two timed effects on it. Selection starts a
 * tween that repaints the tile at each step, with the tween's value as the accent border's
 * opacity. Hovering starts a one-shot timer for the tooltip, and leaving cancels it or hides the
 * tooltip. The timer's id is zero while none is pending, which the enter, leave and destructor
 * code all rely on.
 */
#include "app/studio/views/design_tile.h"

#include "app/ui/theme.h"
#include "zq_paint/easing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace zq {

namespace {
constexpr int labelHeight = 18;
}

DesignTile::DesignTile(int width, int height, CharacterThumb *thumb, const QString &label, Clock &clock, Timers &timers,
                       QWidget *parent)
    : QAbstractButton(parent), _size(width, height), _thumb(thumb), _label(label), _timers(timers),
      _fade(clock, timers, 1.0 / 60)
{
    _fade.onStep = [this](double) { update(); };
    setFixedSize(_size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    // The tile takes ownership here, so callers can create the thumbnail without a parent.
    _thumb->setParent(this);
    setFont(theme().font(TextStyle::caption));
}

DesignTile::~DesignTile()
{
    // The pending callback holds this tile's pointer and must not fire after the tile is gone.
    if (_tooltip)
        _timers.cancel(_tooltip);
}

void DesignTile::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    _fade.start(_fade.value(), selected ? 1 : 0, fadeSeconds, clamp01);
    update();
}

double DesignTile::emphasis() const
{
    return _fade.value();
}

void DesignTile::resizeEvent(QResizeEvent *)
{
    const int inset = 4;
    // A label reserves 20 points below the thumbnail. A labelled 120 × 150 tile leaves it 112 ×
    // 126; without a label it gets 112 × 142.
    const int bottom = _label.isEmpty() ? inset : labelHeight + 2;
    _thumb->setGeometry(inset, inset, width() - 2 * inset, std::max(0, height() - inset - bottom));
}

void DesignTile::enterEvent(QEnterEvent *)
{
    if (_label.isEmpty())
        return;
    if (_tooltip)
        _timers.cancel(_tooltip);
    _tooltip = _timers.singleShot(tooltipSeconds, [this] {
        // The timer has fired, so its id is cleared to keep leaveEvent from cancelling it later.
        _tooltip = 0;
        _tooltipShown = true;
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), _label, this);
    });
}

void DesignTile::leaveEvent(QEvent *)
{
    if (_tooltip)
        _timers.cancel(_tooltip);
    _tooltip = 0;
    // QToolTip is shared by the whole application, so the tile hides it only after having shown
    // its own.
    if (_tooltipShown)
        QToolTip::hideText();
    _tooltipShown = false;
}

void DesignTile::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(t.divider(), 1));
    painter.setBrush(t.card());
    painter.drawRoundedRect(box, 12, 12);
    const double strength = emphasis();
    if (strength > 0) {
        QColor accent = t.accent();
        accent.setAlphaF(strength);
        // The accent is drawn over the divider border, which shows through while the fade is
        // partial.
        painter.setPen(QPen(accent, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 12, 12);
    }
    if (!_label.isEmpty()) {
        painter.setFont(font());
        // The text colour follows the selection at once; it takes no part in the fade.
        painter.setPen(_selected ? t.accent() : t.ink());
        const QRect line(4, height() - labelHeight - 2, width() - 8, labelHeight);
        painter.drawText(line, Qt::AlignCenter, QFontMetrics(font()).elidedText(_label, Qt::ElideRight, line.width()));
    }
    if (hasFocus()) {
        painter.setPen(QPen(t.focus(), 2, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 10, 10);
    }
}

} // namespace zq
