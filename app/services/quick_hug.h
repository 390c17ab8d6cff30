#pragma once

#include "app/services/central_state.h"
#include "platform/global_hot_keys.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zq {

// The friend a quick hug goes to: the first pinned friend, else the first partner, else the friend
// with the most recent moment (the earlier in the list on equal dates), else the first friend;
// none without friends.
std::optional<Profile> quickHugFriend(const CentralState &state);

// One press of the shortcut: a hug to `quickHugFriend`, or `noFriend` when there is no friend or the
// catalogue has no "hug". The send is started, not waited for.
void quickHug(CentralState &state, const std::function<void()> &noFriend);

// Replaces every hot key of the app with Ctrl+Alt+H sending a quick hug. A shortcut that cannot be
// had leaves a debug line and nothing else. `state` and `hotKeys` must outlive the shortcut.
QCoro::Task<void> registerQuickHug(CentralState &state, GlobalHotKeys &hotKeys, std::function<void()> noFriend);

} // namespace zq
