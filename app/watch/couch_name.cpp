/*
 * Asks the state afresh on each call, so no name is kept here.
 */
#include "app/watch/couch_name.h"

#include "app/state/app_state.h"

namespace zq {

QString couchName(const AppState &state, const QString &id)
{
    if (const std::optional<Profile> person = state.personById(id))
        return state.displayName(*person);
    return QStringLiteral("A friend");
}

} // namespace zq
