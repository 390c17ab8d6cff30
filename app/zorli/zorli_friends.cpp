/*
 * Turns the friends in the app state into the assistant's ZorliFriend entries, in the order
 * AppState::friends() gives them.
 */
#include "app/zorli/zorli_friends.h"

#include "app/state/app_state.h"

namespace zq {

QList<ZorliFriend> zorliFriends(const AppState &state)
{
    QList<ZorliFriend> friends;
    for (const Profile &profile : state.friends())
        friends.append(ZorliFriend{profile.id(), state.displayName(profile), {profile.name()}});
    return friends;
}

} // namespace zq
