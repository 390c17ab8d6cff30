#pragma once

#include <QString>

namespace zq {

class AppState;
class Prefs;

// The preference that holds an account's last-seen time: "zq.lastMoment." and the escaped id.
QString lastSeenKey(const QString &accountId);
// The stored time, 0 when none or when the stored value is not a usable time.
double readLastSeen(const Prefs &prefs, const QString &accountId);
void writeLastSeen(Prefs &prefs, const QString &accountId, double seconds);
// Installs readLastSeen and writeLastSeen on the state; `prefs` must outlive it.
void keepLastSeenIn(AppState &state, Prefs &prefs);

} // namespace zq
