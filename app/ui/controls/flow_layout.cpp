/*
 * Lays items out from left to right and breaks to a new line when the next one does not fit. One
 * routine does the work for both questions Qt asks: as a dry run it only measures the height for a
 * width, and when applying it also places the items. Empty items, such as hidden widgets, take no
 * space and no gap.
 */
#include "app/ui/controls/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace zq {

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget *parent)
    : QLayout(parent), _spacing(spacing), _lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, so they are deleted here; the widgets they stand for are not.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // Null past the end is how Qt's walk over a layout knows to stop.
    return index >= 0 && index < _items.size() ? _items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return _arrange(QRect(0, 0, width, 0), false);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    // One line when there is room for it.
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap is added only once something has width: items of 40, 40 and 30 with a spacing of
        // 8 come to 126.
        width += (width > 0 ? _spacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest single item, so the column decides where lines break.
    QSize size;
    for (QLayoutItem *item : _items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::_arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    struct Line {
        QList<QLayoutItem *> items;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines;
    Line line;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is given the area's width.
        const QSize hint(std::min(item->sizeHint().width(), std::max(area.width(), 1)), item->sizeHint().height());
        const int needed = line.items.isEmpty() ? hint.width() : line.width + _spacing + hint.width();
        // An empty line never breaks, so each line gets at least one item. In an area 100 wide
        // with spacing 8, items of 40 and 40 need 88 and share a line; a third of 30 would need
        // 126 and starts the next.
        if (!line.items.isEmpty() && needed > area.width()) {
            lines.append(line);
            line = Line();
        }
        // Worked out again because the line may just have been replaced by an empty one.
        line.width = line.items.isEmpty() ? hint.width() : line.width + _spacing + hint.width();
        line.height = std::max(line.height, hint.height());
        line.items.append(item);
    }
    if (!line.items.isEmpty())
        lines.append(line);

    int y = area.y();
    for (int index = 0; index < lines.size(); ++index) {
        const Line &current = lines[index];
        int x = area.x() + (_centred ? std::max(0, (area.width() - current.width) / 2) : 0);
        if (apply) {
            for (QLayoutItem *item : current.items) {
                // Has to match the clamped size used when the lines were formed, or items would
                // run past their line's counted width.
                const QSize hint(std::min(item->sizeHint().width(), std::max(area.width(), 1)), item->sizeHint().height());
                // Centres each item in its line: one 20 high in a line of 34 sits 7 lower than the
                // line's top.
                const int top = y + (current.height - hint.height()) / 2;
                item->setGeometry(QRect(QPoint(x, top), hint));
                x += hint.width() + _spacing;
            }
        }
        y += current.height + (index + 1 < lines.size() ? _lineSpacing : 0);
    }
    // The top margin is already in y, which started at the inner area, so only the bottom one is
    // added.
    return y - rect.y() + m.bottom();
}

} // namespace zq
