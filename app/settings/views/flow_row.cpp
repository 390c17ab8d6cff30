/*
 * One routine both measures and places the children: the size hints and heightForWidth run it
 * without moving anything, and resizeEvent runs it to set the geometry, so the height asked for
 * matches the rows drawn.
 */
#include "app/settings/views/flow_row.h"

#include <algorithm>

namespace zq {

FlowRow::FlowRow(int spacing, QWidget *parent) : QWidget(parent), _spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowRow::addWidget(QWidget *child)
{
    child->setParent(this);
    _children.append(child);
    updateGeometry();
}

int FlowRow::_arrange(int width, bool apply) const
{
    int x = 0, y = 0, line = 0;
    for (QWidget *child : _children) {
        const QSize hint = child->sizeHint();
        // A child wider than the row stays on an empty line, because x is 0 there. With width 100
        // and spacing 8, hints of 60 and 40 wrap: 68 + 40 is more than 100.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += line + _spacing;
            line = 0;
        }
        if (apply)
            child->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _spacing;
        line = std::max(line, hint.height());
    }
    return y + line;
}

QSize FlowRow::sizeHint() const
{
    int width = 0;
    for (QWidget *child : _children)
        width += child->sizeHint().width() + _spacing;
    return {std::max(0, width - _spacing), _arrange(std::max(1, width), false)};
}

QSize FlowRow::minimumSizeHint() const
{
    int widest = 0;
    for (QWidget *child : _children)
        widest = std::max(widest, child->sizeHint().width());
    return {widest, _arrange(widest, false)};
}

int FlowRow::heightForWidth(int width) const
{
    return _arrange(width, false);
}

void FlowRow::resizeEvent(QResizeEvent *)
{
    _arrange(width(), true);
}

} // namespace zq
