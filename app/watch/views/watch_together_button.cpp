/*
 * Offers one button that asks the center to start watching with the friend last given to
 * setFriend, and follows the center's changes for its words and whether it can be pressed. Built
 * without a center, it stays an empty widget with no button and a size hint of zero.
 */
#include "app/watch/views/watch_together_button.h"

#include "app/ui/theme.h"
#include "app/watch/watch_center.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace zq {

WatchTogetherButton::WatchTogetherButton(WatchCenter *center, QWidget *parent) : QWidget(parent), _center(center)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (!_center)
        return;
    _button = new QToolButton(this);
    _button->setAutoRaise(true);
    _button->setCursor(Qt::PointingHandCursor);
    _button->setText(QStringLiteral("🛋️"));
    QFont font(theme().emojiFamily);
    font.setPixelSize(24); // 18 pt
    _button->setFont(font);
    _button->setFixedSize(38, 38);
    row->addWidget(_button);
    // The friend is read at the click, so setFriend needs no new connection; until it has given a
    // profile with an id, a click does nothing.
    connect(_button, &QToolButton::clicked, this, [this] {
        if (_center && !_friend.id().isEmpty())
            _center->start(_friend);
    });
    connect(_center, &WatchCenter::changed, this, &WatchTogetherButton::_refresh);
    _refresh();
}

void WatchTogetherButton::setFriend(const Profile &friendProfile)
{
    _friend = friendProfile;
}

QSize WatchTogetherButton::sizeHint() const
{
    return _button ? _button->sizeHint() : QSize(0, 0);
}

void WatchTogetherButton::_refresh()
{
    // Runs only from the constructor, past its null check, and from the center's own signal, so
    // the center is used unchecked.
    const QString tip = _center->room() ? QStringLiteral("Invite to the Couch") : QStringLiteral("Watch together on the Couch");
    _button->setToolTip(tip);
    _button->setAccessibleName(tip);
    _button->setEnabled(!_center->busy());
}

} // namespace zq
