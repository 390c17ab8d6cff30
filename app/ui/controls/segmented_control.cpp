/*
 * A row of exclusive buttons sharing one painted frame, with _segments and _values kept as
 * parallel lists. A click only emits chosen(value); the selection changes when the owner calls
 * select. The control's paintEvent draws the frame, the selected fill and the separators, and the
 * child segments paint just their icon and label on top. Widths come from _place, run on a resize
 * and on each added segment.
 */
#include "app/ui/controls/segmented_control.h"

#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numeric>

namespace zq {

namespace {

constexpr int segmentHeight = 38;
constexpr int segmentPadding = 16;

// One button of the row. `on` drives its colours and is set by select, apart from Qt's checked
// state, which a click changes by itself.
class Segment : public QAbstractButton {
public:
    Segment(const QString &label, std::optional<Icon> icon, QWidget *parent) : QAbstractButton(parent), icon(icon)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus); // a click selects; the focus ring is for the keyboard
        // Checkable and exclusive: a screen reader hears radio buttons, the selected one checked.
        setCheckable(true);
        setAutoExclusive(true);
        setFont(theme().font(TextStyle::label));
    }

    bool on = false;
    std::optional<Icon> icon;

    QSize sizeHint() const override
    {
        // An icon adds 18 px for itself and 8 px of gap; paintEvent must reserve the same.
        return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 2 * segmentPadding + (icon ? 18 + 8 : 0),
                     segmentHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The control behind paints the selection, inside its rounded frame.
        painter.setPen(on ? t.accent() : t.ink());
        painter.setFont(font());
        const QFontMetrics metrics(font());
        const int iconRoom = icon ? 18 + 8 : 0;
        // The 8 px kept free match the 8 left in _place's bare width, so a segment at that width
        // still shows its whole label.
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 8 - iconRoom));
        const int textWidth = metrics.horizontalAdvance(shown);
        const int left = (width() - textWidth - iconRoom) / 2;
        if (icon)
            Icons::paint(painter, *icon, QRectF(left, (height() - 18) / 2.0, 18, 18), on ? t.accent() : t.softInk());
        painter.drawText(QRect(left + iconRoom, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

} // namespace

SegmentedControl::SegmentedControl(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void SegmentedControl::addSegment(const QString &value, const QString &label, std::optional<Icon> icon)
{
    auto *segment = new Segment(label, icon, this);
    _segments.append(segment);
    _values.append(value);
    connect(segment, &QAbstractButton::clicked, this, [this, value] {
        emit chosen(value);
        // The press checked the segment; the selection stays what the owner set.
        select(_selected);
    });
    // Adding a segment need not resize the control, so the widths are set here; updateGeometry
    // then reports the new size hint.
    _place();
    updateGeometry();
}

void SegmentedControl::select(const QString &value)
{
    // An unknown value falls back to the first segment, and with no segments the selection is
    // empty.
    _selected = _values.contains(value) ? value : (_values.isEmpty() ? QString() : _values.first());
    for (int index = 0; index < _segments.size(); ++index) {
        static_cast<Segment *>(_segments[index])->on = _values[index] == _selected;
        if (_values[index] == _selected)
            _segments[index]->setChecked(true);
        _segments[index]->update();
    }
    update();
}

QString SegmentedControl::selected() const
{
    return _selected;
}

QAbstractButton *SegmentedControl::segment(const QString &value) const
{
    const int index = int(_values.indexOf(value));
    return index >= 0 ? _segments[index] : nullptr;
}

QSize SegmentedControl::sizeHint() const
{
    int width = 0;
    for (QAbstractButton *segment : _segments)
        width += segment->sizeHint().width();
    // 2 px leave room for the frame, one on each side.
    return QSize(width + 2, segmentHeight + 2);
}

QSize SegmentedControl::minimumSizeHint() const
{
    // Squeezed segments elide their labels rather than push the page wider.
    return QSize(int(_segments.size()) * 48 + 2, segmentHeight + 2);
}

void SegmentedControl::resizeEvent(QResizeEvent *)
{
    _place();
}

void SegmentedControl::_place()
{
    if (_segments.isEmpty())
        return;
    // Short of room, the segments give up their padding first, so a label is cut only when the
    // labels alone no longer fit.
    QList<int> natural;
    QList<int> bare;
    for (QAbstractButton *segment : std::as_const(_segments)) {
        natural.append(segment->sizeHint().width());
        // Padding shrinks from 32 px to 8: a natural width of 100 has a bare width of 76.
        bare.append(natural.last() - 2 * segmentPadding + 8);
    }
    const auto sum = [](const QList<int> &widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0); };
    const int available = width() - 2;
    const int full = sum(natural);
    const int least = sum(bare);
    int x = 1;
    for (int index = 0; index < _segments.size(); ++index) {
        int w = natural[index];
        // Room between the two sums is shared in proportion: natural 100 and 60 give bare 76 and
        // 36, so 136 px available make 76 + 24 * 24 / 48 = 88 and 48.
        if (available < full && available >= least)
            w = bare[index] + (natural[index] - bare[index]) * (available - least) / std::max(1, full - least);
        else if (available < least)
            w = bare[index] * std::max(0, available) / std::max(1, least);
        // The last segment takes the rest, which absorbs integer rounding and any width beyond the
        // natural sum.
        if (index == _segments.size() - 1)
            w = std::max(0, width() - 1 - x);
        _segments[index]->setGeometry(x, 1, w, segmentHeight);
        x += w;
    }
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.fillPath(outline, t.card());
    for (int index = 0; index < _segments.size(); ++index) {
        if (_values[index] != _selected)
            continue;
        QPainterPath fill;
        // Cut to the outline, so a selected end segment gets the frame's round corners.
        fill.addRect(QRectF(_segments[index]->geometry()));
        painter.fillPath(fill.intersected(outline), t.selected());
    }
    painter.setPen(QPen(t.outline(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    for (int index = 1; index < _segments.size(); ++index) {
        // Half a pixel in, so the one-pixel line covers a single column at a ratio of 1.
        const qreal x = _segments[index]->geometry().left() + 0.5;
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
    }
}

} // namespace zq
