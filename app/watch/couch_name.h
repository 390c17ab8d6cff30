#pragma once

#include <QString>

namespace zq {

class AppState;

// The name the Couch shows for a person identifier: the display name of their profile (a nickname
// when the user gave one), or "A friend" when no profile is known for the identifier.
QString couchName(const AppState &state, const QString &id);

} // namespace zq
