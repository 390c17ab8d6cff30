/*
 * Derives the account id and the moment count from whatever snapshot() returns at the call,
 * keeping no value of its own.
 */
#include "app/services/central_state.h"

#include "zq_api/failure.h"

namespace zq {

std::optional<QString> CentralState::accountId() const
{
    const std::optional<Snapshot> &current = snapshot();
    if (!current)
        return std::nullopt;
    // A failure while reading the id and an empty id both end in the nullopt below.
    try {
        const QString id = current->profile.id();
        if (!id.isEmpty())
            return id;
    } catch (const ZqFailure &) {
        // A profile without an id is no account.
    }
    return std::nullopt;
}

int CentralState::momentCount() const
{
    const std::optional<Snapshot> &current = snapshot();
    return current ? static_cast<int>(current->moments.size()) : 0;
}

} // namespace zq
