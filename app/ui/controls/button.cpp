/*
 * Draws and sizes a push button entirely by hand, taking colours and measures from the theme.
 * Setters store a value and then ask for a new layout, a repaint or both, depending on whether the
 * size or only the look changes. The size hint and the painting add up the same parts (icon slot,
 * gap, text), so a change to one has to be made in the other. Being busy is built on being
 * disabled, which is why the drawing code tells the two apart.
 */
#include "app/ui/controls/button.h"

#include "app/ui/controls/focus_ring.h"
#include "app/ui/controls/spinner.h"
#include "app/ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace zq {

Button::Button(Kind kind, const QString &label, QWidget *parent) : QAbstractButton(parent), _kind(kind)
{
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRing::kRadiusProperty, -1); // a stadium
    setCursor(Qt::PointingHandCursor);
    setFont(theme().font(TextStyle::label));
    setLabel(label);
}

void Button::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void Button::setDanger(bool danger)
{
    _danger = danger;
    update();
}

// Only the vertical padding depends on this, and for the text kind not even that.
void Button::setCompact(bool compact)
{
    _compact = compact;
    updateGeometry();
}

void Button::setLineIcon(Icon icon)
{
    _icon = icon;
    updateGeometry();
    update();
}

void Button::setLetterIcon(const QString &letter, const QColor &colour)
{
    _letter = letter;
    _letterColour = colour;
    updateGeometry();
    update();
}

void Button::setBusy(bool busy)
{
    if (busy == _busy)
        return;
    // Remembered only on the way in. The early return above matters here: a second setBusy(true)
    // would otherwise record the disabled state that the first one caused, and the button would
    // stay disabled after the work ends.
    if (busy)
        _wasEnabled = isEnabled();
    _busy = busy;
    setEnabled(busy ? false : _wasEnabled);
    update();
}

int Button::paddingY() const
{
    if (_kind == Kind::text)
        return 8;
    return _compact ? theme().control.compactButtonPaddingY : theme().control.buttonPaddingY;
}

QSize Button::sizeHint() const
{
    const Theme &t = theme();
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    // A line icon and a letter share one slot, so having both adds its width once.
    if (_icon || !_letter.isEmpty())
        width += t.control.icon + t.space.small;
    const int paddingX = _kind == Kind::text ? t.space.medium : t.control.buttonPaddingX;
    return {width + 2 * paddingX, metrics.height() + 2 * paddingY()};
}

QColor Button::foreground() const
{
    const Theme &t = theme();
    QColor colour;
    switch (_kind) {
    case Kind::filled:
        colour = t.onAccent();
        break;
    case Kind::outlined:
        colour = _danger ? t.danger() : t.ink();
        break;
    case Kind::text:
        colour = _danger ? t.danger() : t.accent();
        break;
    }
    // A busy button is disabled too, but keeps full colour so its spinner stays clear. The filled
    // kind is left out because its background is faded instead.
    if (!isEnabled() && !_busy && _kind != Kind::filled)
        colour.setAlphaF(0.45);
    return colour;
}

void Button::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel keeps the smoothed border inside the widget, where it is not clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    if (_kind == Kind::filled) {
        QColor fill = _danger ? t.danger() : t.accent();
        if (!isEnabled() && !_busy)
            fill.setAlphaF(0.4);
        else if (isDown())
            fill = fill.darker(115);
        painter.fillPath(shape, fill);
    } else if (_kind == Kind::outlined) {
        QColor border = _danger ? t.danger() : t.outline();
        if (!isEnabled())
            border.setAlphaF(0.45);
        if (isDown())
            painter.fillPath(shape, t.selected());
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    } else if (isDown() || underMouse()) {
        QColor hover = t.selected();
        hover.setAlphaF(0.6);
        painter.fillPath(shape, hover);
    }

    const QColor ink = foreground();
    if (_busy) {
        const int size = t.control.smallSpinner;
        Spinner::paintArc(painter, QRectF(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size),
                          ink, 0);
        // The spinner replaces icon and label, yet the size hint does not look at the busy state,
        // so the button keeps its width while it works.
        return;
    }
    const QFontMetrics metrics(font());
    const bool hasIcon = _icon || !_letter.isEmpty();
    const int iconSpace = hasIcon ? t.control.icon + t.space.small : 0;
    const qreal contentWidth = iconSpace + metrics.horizontalAdvance(text());
    // Icon and text are centred as one block: in a box centred at 60, content 80 wide starts at
    // 20.
    qreal x = box.center().x() - contentWidth / 2;
    if (_icon) {
        Icons::paint(painter, *_icon, QRectF(x, box.center().y() - t.control.icon / 2.0, t.control.icon, t.control.icon),
                     ink);
    } else if (!_letter.isEmpty()) {
        QFont letterFont = t.font(TextStyle::bodyLarge);
        letterFont.setPixelSize(16);
        letterFont.setWeight(QFont::ExtraBold);
        painter.setFont(letterFont);
        // The letter has its own colour only while enabled; disabled, it takes the same ink as the
        // label.
        painter.setPen(isEnabled() ? _letterColour : ink);
        painter.drawText(QRectF(x, box.top(), t.control.icon, box.height()), Qt::AlignCenter, _letter);
    }
    x += iconSpace;
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, box.top(), contentWidth - iconSpace + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

// The keypad's Enter carries the keypad modifier, so that one is masked out; with Ctrl, Shift or
// another modifier the key goes to the base class.
void Button::keyPressEvent(QKeyEvent *event)
{
    // Return presses the button, as Space does (also where no app-wide manners are installed).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (isEnabled())
            click();
        // Accepting stops the key from travelling on to the parent, where a dialog could act on it
        // as well.
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace zq
