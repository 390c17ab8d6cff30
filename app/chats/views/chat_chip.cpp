/*
 * Draws a pill-shaped button whose width follows its label, icon and delete mark. The mark is a
 * real child button, placed by resizeEvent(), while the rest is painted; sizeHint() and
 * paintEvent() share the same paddings and must change together.
 */
#include "app/chats/views/chat_chip.h"

#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QToolButton>

#include <cmath>

namespace zq {

namespace {
constexpr int kHeight = 30;
constexpr int kPad = 12;
constexpr int kIcon = 15;
constexpr int kMark = 18;
} // namespace

ChatChip::ChatChip(const QString &label, std::optional<Icon> icon, QWidget *parent)
    : QAbstractButton(parent)
    , _icon(icon)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(theme().font(TextStyle::small));
}

void ChatChip::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    // The width hint depends on the label, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ChatChip::setSelected(bool selected)
{
    _selected = selected;
    update();
}

void ChatChip::setRemovable(const QString &tip, std::function<void()> onRemove)
{
    _onRemove = std::move(onRemove);
    if (!_onRemove) {
        // The mark may be the sender of the click that got here: it goes once the click is over.
        if (_remove) {
            _remove->hide();
            _remove->deleteLater();
        }
        _remove = nullptr;
    } else if (!_remove) {
        auto *mark = new QToolButton(this);
        mark->setAutoRaise(true);
        mark->setCursor(Qt::PointingHandCursor);
        mark->setIcon(Icons::icon(Icon::closeSmall, theme().softInk(), 14));
        mark->setIconSize(QSize(14, 14));
        mark->setFixedSize(kMark, kMark);
        // The action is looked up at the click, so a later setRemovable() call can replace it
        // without a new connection.
        connect(mark, &QToolButton::clicked, this, [this] {
            if (_onRemove)
                _onRemove();
        });
        _remove = mark;
        // A child added to a parent that is already visible stays hidden until it is shown.
        _remove->show();
    }
    if (_remove) {
        // Tooltips may be read as rich text, so the tip is escaped there; the accessible name is
        // plain text.
        _remove->setToolTip(tip.toHtmlEscaped());
        _remove->setAccessibleName(tip);
    }
    updateGeometry();
    // Places the mark at once, since the chip's size may not change and then no resize event
    // comes. The handler ignores its argument, so null is fine.
    resizeEvent(nullptr);
}

// With icon and mark, a label 50.2 pixels wide gives 24 + 51 + 1 + 21 + 20 = 117.
QSize ChatChip::sizeHint() const
{
    // Rounded up: a width cut to whole pixels below the text's own made the text end in an ellipsis.
    int width = 2 * kPad + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    if (_icon)
        width += kIcon + 6;
    if (_remove)
        width += kMark + 2;
    return QSize(width, kHeight);
}

void ChatChip::resizeEvent(QResizeEvent *)
{
    if (_remove)
        _remove->move(width() - kPad / 2 - kMark, (height() - kMark) / 2);
}

void ChatChip::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget and on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = _selected ? t.selected() : t.card();
    painter.setPen(QPen(hasFocus() ? t.focus() : (_selected ? t.accent() : t.divider()), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor ink = _selected ? t.accent() : t.ink();
    qreal x = kPad;
    if (_icon) {
        Icons::paint(painter, *_icon, QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon), ink);
        x += kIcon + 6;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // At a width of 117 the mark starts at 93 and the text ends at 91.
    const qreal right = _remove ? width() - kPad / 2.0 - kMark - 2 : width() - kPad;
    painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, right - x));
}

} // namespace zq
