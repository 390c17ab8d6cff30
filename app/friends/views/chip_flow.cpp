/*
 * One loop, _place, both measures and arranges the chips: the height queries run it without
 * applying, a resize runs it with applying, so the reported height and the real layout follow the
 * same wrapping.
 */
#include "app/friends/views/chip_flow.h"

namespace zq {

ChipFlow::ChipFlow(int spacing, QWidget *parent) : QWidget(parent), _spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipFlow::addChip(QWidget *chip)
{
    chip->setParent(this);
    _chips.append(chip);
    chip->show();
    updateGeometry();
}

int ChipFlow::_place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int line = 0;
    for (QWidget *chip : _chips) {
        const QSize size = chip->sizeHint();
        // A chip at x 0 never wraps, so one wider than the whole line leaves no empty line above
        // it. With width 100 and spacing 8, chips 60 and 50 wide give 68 + 50 > 100, and the
        // second starts a new line.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + _spacing;
            line = 0;
        }
        if (apply)
            const_cast<QWidget *>(chip)->setGeometry(x, y, qMin(size.width(), width), size.height());
        x += size.width() + _spacing;
        line = qMax(line, size.height());
    }
    return y + line;
}

int ChipFlow::heightForWidth(int width) const
{
    return _place(width, false);
}

QSize ChipFlow::sizeHint() const
{
    return {300, heightForWidth(300)};
}

QSize ChipFlow::minimumSizeHint() const
{
    return {0, 0};
}

void ChipFlow::resizeEvent(QResizeEvent *event)
{
    _place(width(), true);
    QWidget::resizeEvent(event);
}

} // namespace zq
