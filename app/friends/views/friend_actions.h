#pragma once

#include "app/friends/friend_action.h"
#include "zq_api/profile.h"

#include <QCoroTask>

class QMenu;
class QWidget;

namespace zq {

class AppState;

// Asks what the action needs (a nickname, a confirmation, a reason) in a sheet over the window of
// `context`, then calls the central state, which reports the outcome. Dismissing changes nothing.
QCoro::Task<void> runFriendAction(QWidget *context, AppState &state, Profile profile, FriendAction action);

// Fills `menu` with the friend action entries; a chosen entry runs `runFriendAction` on `context`.
void addFriendActions(QMenu *menu, QWidget *context, AppState &state, const Profile &profile);

} // namespace zq
