#pragma once

#include "app/app_services.h"
#include "app/home/views/sidebar_places.h"
#include "app/state/nav.h"
#include "zq_api/profile.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zq {

class AvatarImage;
class FriendRow;
class NavButton;

// The sidebar of the home screen: the own profile with its menu, the section buttons, the
// requests place, the friends, the circles place and the add-friend place.
class HomeSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    HomeSidebar(const AppServices &services, std::function<void(Section)> navigate, QWidget *parent = nullptr);

    // Shows the state as it is now, with `section` selected.
    void refresh(Section section, bool assistantEnabled);

    const QList<FriendRow *> &rows() const { return _rows; }
    QList<NavButton *> navButtons() const;
    // The entries the profile menu offers now.
    QStringList menuEntries() const;
    // Runs a profile menu entry by its label.
    void runMenuEntry(const QString &label);
    const SidebarPlaces &places() const { return _places; }
    // The friend-actions menu a right click on a friend's row opens (deleted when closed).
    QMenu *friendMenu(const Profile &person);

private:
    void _openMenu();
    void _openFriendMenu(FriendRow *row, const QPoint &at);
    void _refreshFriends(bool chatsShown);

    AppServices _services;
    std::function<void(Section)> _navigate;
    SidebarPlaces _places;
    AvatarImage *_me;
    QLabel *_name;
    QLabel *_email;
    QToolButton *_menuButton;
    QMap<Section, NavButton *> _nav;
    QWidget *_requests;
    QStackedWidget *_friendsBlock;
    QLabel *_alwaysOnInfo;
    QVBoxLayout *_rowsColumn;
    QList<FriendRow *> _rows;
};

} // namespace zq
