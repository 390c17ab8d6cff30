/*
 * Stacks a clickable header over a content widget and shows or hides the content. A click on the
 * header goes through the same setter as a call from code, which stores the state, changes the
 * visibility, repaints the header and signals a real change.
 */
#include "app/ui/controls/expandable.h"

#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {

class Header : public QAbstractButton {
public:
    Header(const QString &title, const bool &expanded, QWidget *parent) : QAbstractButton(parent), _expanded(expanded)
    {
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(theme().font(TextStyle::label));
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The height is at least 36: a font 17 high would give 33 and is raised, one 24 high gives
        // 40.
        return {metrics.horizontalAdvance(text()) + 40, qMax(metrics.height() + 16, 36)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        const int icon = t.control.icon;
        // The chevron sits at the right: down while closed, up while open.
        const QRectF mark(width() - icon, (height() - icon) / 2.0, icon, icon);
        if (_expanded) {
            painter.save();
            // Turning about the mark's own centre keeps the chevron in place; a bare rotation
            // would swing it around the widget's corner.
            painter.translate(mark.center());
            painter.rotate(180);
            painter.translate(-mark.center());
        }
        Icons::paint(painter, Icon::chevronDown, mark, t.softInk());
        if (_expanded)
            painter.restore();
        painter.setPen(t.ink());
        painter.setFont(font());
        const QRect words = rect().adjusted(0, 0, -(icon + t.space.small), 0);
        painter.drawText(words, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, words.width()));
        if (hasFocus()) {
            painter.setPen(QPen(t.focus(), 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    // Refers to the owner's flag and holds no copy, so the header must not outlive its owner and
    // has to be repainted when the flag changes.
    const bool &_expanded;
};

} // namespace

Expandable::Expandable(const QString &title, QWidget *content, bool expanded, QWidget *parent)
    : QWidget(parent), _content(content)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme().space.small);
    _header = new Header(title, _expanded, this);
    column->addWidget(_header);
    // The content becomes a child here and is deleted along with this widget.
    content->setParent(this);
    column->addWidget(content);
    setExpanded(expanded);
    connect(_header, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });
}

void Expandable::setExpanded(bool expanded)
{
    const bool changed = expanded != _expanded;
    _expanded = expanded;
    // Done even when nothing changed: the flag starts as false, so a closed start still depends on
    // this call to hide the content.
    _content->setVisible(expanded);
    _header->update();
    if (changed)
        emit toggled(expanded);
}

} // namespace zq
