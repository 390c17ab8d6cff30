/*
 * Keeps one last-seen time per account in the preferences, as a number of seconds under a key
 * built from the escaped account id. Reading turns a missing or unusable value into 0, and
 * keepLastSeenIn gives the state both directions as callbacks that hold the preferences by
 * reference.
 */
#include "app/state/last_seen.h"

#include "app/state/app_state.h"
#include "zq_core/encoding.h"
#include "zq_core/prefs.h"

#include <cmath>

namespace zq {

QString lastSeenKey(const QString &accountId)
{
    return QStringLiteral("zq.lastMoment.") + escapeKeyPart(accountId);
}

double readLastSeen(const Prefs &prefs, const QString &accountId)
{
    bool ok = false;
    const double seconds = prefs.value(lastSeenKey(accountId)).toDouble(&ok);
    // A damaged value would stop the time from ever moving again; it counts as none.
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return 0;
    return seconds;
}

void writeLastSeen(Prefs &prefs, const QString &accountId, double seconds)
{
    prefs.setValue(lastSeenKey(accountId), seconds);
}

void keepLastSeenIn(AppState &state, Prefs &prefs)
{
    state.readLastSeen = [&prefs](const QString &accountId) { return zq::readLastSeen(prefs, accountId); };
    state.writeLastSeen = [&prefs](const QString &accountId, double seconds) { zq::writeLastSeen(prefs, accountId, seconds); };
}

} // namespace zq
