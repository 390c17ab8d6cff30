/*
 * Lays out a card as one column: title, subtitle, a resizable gap, then a nested layout that takes
 * the children. The setters hide an empty label and then call _updateGap(), so the space above the
 * children follows the heading's text. paintEvent() draws the background and border itself, using
 * the current theme each time, while fonts, spacing and the subtitle's colour are read once in the
 * constructor.
 */
#include "app/ui/controls/settings_card.h"

#include "app/ui/controls/hairline.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zq {

SettingsCard::SettingsCard(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    const Theme &t = theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(t.space.large + 2, t.space.large, t.space.large + 2, t.space.large + 2);
    column->setSpacing(t.space.tiny);
    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = t.font(TextStyle::bodyLarge);
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    column->addWidget(_title);
    _subtitle = new QLabel(this);
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setWordWrap(true);
    _subtitle->setFont(t.font(TextStyle::small));
    QPalette soft = _subtitle->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    _subtitle->setPalette(soft);
    column->addWidget(_subtitle);
    // The layout owns the spacer; the pointer is kept so that _updateGap() can resize it. The
    // height given here lasts only until setTitle() runs below.
    _gap = new QSpacerItem(0, t.space.small, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addItem(_gap);
    _content = new QVBoxLayout;
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(t.space.small);
    column->addLayout(_content);
    // Last, because both setters reach _updateGap(), which needs the labels and the spacer to
    // exist.
    setTitle(title);
    setSubtitle(subtitle);
}

void SettingsCard::setTitle(const QString &title)
{
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
    setAccessibleName(title);
    _updateGap();
}

void SettingsCard::setSubtitle(const QString &subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    _updateGap();
}

QString SettingsCard::subtitle() const
{
    // Asked relative to the card, so the answer is right even while the card itself is not on
    // screen.
    return _subtitle->isVisibleTo(this) ? _subtitle->text() : QString();
}

void SettingsCard::_updateGap()
{
    // A card without a title or subtitle starts straight with its children.
    const bool heading = !_title->text().isEmpty() || !_subtitle->text().isEmpty();
    // The column's own spacing already stands between the heading and the children.
    const int spacing = layout() ? layout()->spacing() : 0;
    // With a column spacing of 4 the spacer is 6 high, 10 in all; with 12 it is 0 and the spacing
    // alone remains.
    _gap->changeSize(0, heading ? std::max(0, kHeadingGap - spacing) : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A layout caches its sizes, so a changed spacer counts only after this.
    if (layout())
        layout()->invalidate();
}

void SettingsCard::addWidget(QWidget *child)
{
    _content->addWidget(child);
}

void SettingsCard::addLayout(QLayout *child)
{
    _content->addLayout(child);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The border on whole device pixels, one weight at every density.
    shape.addRoundedRect(Hairline::borderPath(painter, QRectF(rect())), t.radius.card, t.radius.card);
    // Filled before the outline is drawn, so the border lies on top of the fill's edge.
    painter.fillPath(shape, t.card());
    painter.setPen(QPen(t.divider(), Hairline::weight(painter)));
    painter.drawPath(shape);
}

} // namespace zq
