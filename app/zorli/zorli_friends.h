#pragma once

#include "zq_zorli/zorli_friend.h"

#include <QList>

namespace zq {

class AppState;

// The friends as the assistant sees them: id, the name the user sees, and the profile's own name.
QList<ZorliFriend> zorliFriends(const AppState &state);

} // namespace zq
