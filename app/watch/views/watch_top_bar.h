#pragma once

#include "app/watch/views/couch_services.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace zq {

class ElidedLabel;
class Menu;
class WatchRoom;

// The watch screen's top bar: the Couch's title with what is on and how many seats are taken, the
// room's status line, and the invite and leave menus.
class WatchTopBar : public QWidget {
    Q_OBJECT
public:
    WatchTopBar(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);

    void refresh();

    QString subtitle() const;
    QAbstractButton *invitePill() const { return _invite; }
    QAbstractButton *leavePill() const { return _leave; }
    Menu *inviteMenu() const { return _inviteMenu; }
    Menu *leaveMenu() const { return _leaveMenu; }

private:
    void _fillLeaveMenu();

    CouchServices _services;
    WatchRoom &_room;
    ElidedLabel *_subtitle;
    ElidedLabel *_status;
    QAbstractButton *_invite;
    QAbstractButton *_leave;
    Menu *_inviteMenu;
    Menu *_leaveMenu;
};

} // namespace zq
