#pragma once

#include <QString>

namespace zq::testing {

class LocalBackend;
struct TestUser;

// Signs in on this computer as the program would: the session goes to the keyring under the
// program's install id `installId`, which the prefs then carry, so the program's next start (in
// this process or another) finds it. False when the sign-in failed.
bool signInHere(const LocalBackend &backend, const QString &baseUrl, const TestUser &user, const QString &installId);
// The same for a backend that another process runs, known by its address and publishable key.
bool signInHere(const QString &baseUrl, const QString &publishableKey, const TestUser &user, const QString &installId);

} // namespace zq::testing
