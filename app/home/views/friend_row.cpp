/*
 * Shows one friend as a clickable row and keeps its look in step with a stored set of values. The
 * constructor builds the child widgets once; setValues then refills them, and setCallbacks swaps
 * what a click or the switch does, so a row can be reused for another friend. The name is cut to
 * the width the layout leaves for it, on each refill and each resize. The children draw
 * themselves, and paintEvent adds only the tint behind a selected row.
 */
#include "app/home/views/friend_row.h"

#include "app/avatars/views/avatar_image.h"
#include "app/avatars/views/presence_dot.h"
#include "app/home/home_text.h"
#include "app/ui/controls/toggle_switch.h"
#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {
constexpr int kPicture = 44;
}

FriendRow::FriendRow(std::function<void()> onSelect, std::function<void(bool)> onAlwaysOn, QWidget *parent)
    : QAbstractButton(parent)
    , _onSelect(std::move(onSelect))
{
    const Theme &t = theme();
    setCursor(Qt::PointingHandCursor);
    // A button's children would draw in its button-text colour; these are ordinary text.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: selecting refills this row, callbacks included, while the call runs.
        const std::function<void()> select = _onSelect;
        if (select)
            select();
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    auto *pictureBox = new QWidget(this);
    pictureBox->setFixedSize(kPicture, kPicture);
    _picture = new AvatarImage(Profile(), kPicture, pictureBox);
    _dot = new PresenceDot(false, pictureBox);
    // Puts the dot in the picture's bottom right corner. It is created after the picture under the
    // same parent, so it lies on top.
    _dot->move(kPicture - PresenceDot::kSize, kPicture - PresenceDot::kSize);
    row->addWidget(pictureBox);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    _name = new QLabel(this);
    _name->setTextFormat(Qt::PlainText);
    _name->setFont(t.font(TextStyle::label));
    // With the Ignored policy the layout does not look at the text's own width. A long name then
    // cannot push the marks and the switch out of the row, and the width _fitName reads does not
    // depend on the text it set before.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _name->setMinimumWidth(20);
    _marks = new QLabel(this);
    _marks->setTextFormat(Qt::PlainText);
    _heart = new QLabel(QStringLiteral("♥"), this);
    QPalette red = _heart->palette();
    red.setColor(QPalette::WindowText, t.danger());
    _heart->setPalette(red);
    titleRow->addWidget(_name, 1);
    titleRow->addWidget(_marks);
    titleRow->addWidget(_heart);
    texts->addLayout(titleRow);
    _status = new QLabel(this);
    _status->setTextFormat(Qt::PlainText);
    _status->setFont(t.font(TextStyle::small));
    QPalette soft = _status->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    _status->setPalette(soft);
    texts->addWidget(_status);
    row->addLayout(texts, 1);
    _switch = new ToggleSwitch(QStringLiteral("Always on screen"), true, std::move(onAlwaysOn), this);
    _switch->setSmall(true);
    row->addWidget(_switch);
}

QSize FriendRow::sizeHint() const
{
    // The height is the picture plus the layout's margins of 6 above and below: 44 + 12 = 56.
    return QSize(260, kPicture + 12);
}

// Joins the signs into one string with a space before each: Ana, happy, with a birthday and
// partner set, gives Ana 😊 🎂 ♥. On screen the signs sit in labels of their own, so a new sign has
// to be added here and in setValues.
QString FriendRow::title() const
{
    QString title = _values.name;
    const QString mood = HomeText::moodSign(_values.profile.moodKey());
    if (!mood.isEmpty())
        title += u' ' + mood;
    if (_values.birthday)
        title += QStringLiteral(" 🎂");
    if (_values.partner)
        title += QStringLiteral(" ♥");
    return title;
}

void FriendRow::setValues(Values values)
{
    // Stored first, since the rest of this method, _fitName and paintEvent all read _values.
    _values = std::move(values);
    _picture->setProfile(_values.profile);
    // A profile whose online field is absent or not a boolean counts as offline and reads Resting.
    const bool online = _values.profile.toJson().value(QStringLiteral("online")).toBool(false);
    _dot->setOnline(online);
    QString marks = HomeText::moodSign(_values.profile.moodKey());
    if (_values.birthday)
        marks += QStringLiteral("🎂");
    _marks->setText(marks);
    _marks->setVisible(!marks.isEmpty());
    _heart->setVisible(_values.partner);
    _status->setText(online ? QStringLiteral("Online") : QStringLiteral("Resting"));
    _switch->setValue(_values.alwaysOn);
    // Qt shows a tooltip that looks like markup as rich text: a peer's name is escaped first.
    const QString tip = HomeText::alwaysOnTip(_values.name, _values.alwaysOn, _values.popUpSeconds);
    _switch->setToolTip(tip.toHtmlEscaped());
    _switch->setAccessibleDescription(tip); // a screen reader reads the words, not the markup
    setAccessibleName(_values.name);
    _fitName();
    // The selected flag shows only in the painted tint, so a repaint is asked for here.
    update();
}

void FriendRow::setCallbacks(std::function<void()> onSelect, std::function<void(bool)> onAlwaysOn)
{
    _onSelect = std::move(onSelect);
    _switch->setOnChange(std::move(onAlwaysOn));
}

void FriendRow::_fitName()
{
    const int room = std::max(20, _name->width());
    // Cuts from the full stored name, not from the label's present text, so a row that grows wider
    // gets its letters back.
    _name->setText(QFontMetrics(_name->font()).elidedText(_values.name, Qt::ElideRight, room));
}

void FriendRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Qt lets the layout place the children before this handler runs, so the name label already
    // has its new width.
    _fitName();
}

void FriendRow::paintEvent(QPaintEvent *)
{
    // An unselected row needs no painting of its own: the base class draws nothing, and the labels
    // and the switch paint themselves.
    if (!_values.selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = theme().palette.lilac;
    tint.setAlphaF(0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 12, 12);
}

} // namespace zq
