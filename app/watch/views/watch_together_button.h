#pragma once

#include "zq_api/profile.h"

#include <QWidget>

class QToolButton;

namespace zq {

class WatchCenter;

// The Couch button of a friend's chat header: starts a party with the friend, or invites them into
// the open room. Disabled while the center is busy; empty space when the app has no Couch.
class WatchTogetherButton : public QWidget {
    Q_OBJECT
public:
    WatchTogetherButton(WatchCenter *center, QWidget *parent = nullptr);

    // The friend of the chat; the chat pane serves every friend in turn.
    void setFriend(const Profile &friendProfile);
    // The button, none without a Couch.
    QToolButton *button() const { return _button; }

    QSize sizeHint() const override;

private:
    void _refresh();

    WatchCenter *_center;
    Profile _friend;
    QToolButton *_button = nullptr;
};

} // namespace zq
