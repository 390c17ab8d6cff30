/*
 * Lays out a title over a subtitle in a horizontal row and paints the icon by hand in a left
 * margin kept free for it. The setters write straight to the labels, which also hold the texts
 * that the getters return.
 */
#include "app/ui/controls/list_row.h"

#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {
constexpr int iconBox = 24;
}

ListRow::ListRow(std::optional<Icon> icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), _icon(icon)
{
    const Theme &t = theme();
    _row = new QHBoxLayout(this);
    // The icon is no widget: this margin is its column, and paintEvent draws into the first 24 px.
    _row->setContentsMargins(_icon ? iconBox + t.space.medium : 0, t.space.small, 0, t.space.small);
    _row->setSpacing(t.space.medium);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(t.font(TextStyle::body));
    texts->addWidget(_title);
    _subtitle = new QLabel(this);
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setFont(t.font(TextStyle::small));
    QPalette soft = _subtitle->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    _subtitle->setPalette(soft);
    texts->addWidget(_subtitle);
    _row->addLayout(texts, 1);
    setTitle(title);
    setSubtitle(subtitle);
}

void ListRow::setTitle(const QString &title)
{
    _title->setText(title);
    setAccessibleName(title);
}

void ListRow::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    // A hidden label takes no room in the layout, so a title alone gets the full height.
    _subtitle->setVisible(!subtitle.isEmpty());
}

QString ListRow::title() const
{
    return _title->text();
}

QString ListRow::subtitle() const
{
    return _subtitle->text();
}

void ListRow::setTrailing(QWidget *trailing)
{
    // Must not be null. The row becomes its parent, and a second call adds another control after
    // the first.
    trailing->setParent(this);
    _row->addWidget(trailing, 0, Qt::AlignVCenter);
}

QSize ListRow::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(0, 48));
}

void ListRow::paintEvent(QPaintEvent *)
{
    if (!_icon)
        return;
    QPainter painter(this);
    Icons::paint(painter, *_icon, QRectF(0, (height() - iconBox) / 2.0, iconBox, iconBox), theme().softInk());
}

} // namespace zq
