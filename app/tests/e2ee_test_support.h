#pragma once

// What the encryption tests share: the devices (a relay client, a keychain and an encryption
// manager) of the accounts under test, reaching the local backend through a recording proxy.

#include "app/encryption/e2ee.h"
#include "zq_api/relay_client.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/backend_fixture.h"
#include "zq_testing/relay_proxy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zq::e2ee_testing {

using namespace zq::testing;

// One device of an account: its keychain, its relay client (through the proxy) and its manager.
struct TestDevice {
    QString name;
    TestUser user;
    MemorySecureStore store;
    std::shared_ptr<RelayClient> relay;
    std::unique_ptr<E2ee> e2ee;
    QStringList log;
    QStringList keysChanged;
};

// The kid of the keys in the device's keychain, empty when it holds none that parse.
QString storedKid(const TestDevice &device);

// The local backend (one per test suite), the proxy in front of it and virtual time for the
// managers. The relay clients run on a clock of their own that never moves, so no time-out of theirs
// can fire while a reply from the real backend is on its way.
class E2eeBackendTest : public BackendFixture {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // A device for the user, named like "Device A" in the X-ZQ-Device header.
    std::unique_ptr<TestDevice> device(const TestUser &user, const QString &name);
    // A new relay client and manager over the same keychain, as when the app starts again.
    void restart(TestDevice &device);
    // Runs the manager's start to its end.
    void start(TestDevice &device);
    // Pumps the event loop until the condition holds; whenever the loop and the proxy are quiet,
    // virtual time moves on to the next due timer.
    bool driveUntil(const std::function<bool()> &condition);
    // Moves virtual time by `seconds`, then pumps until the condition holds (without moving time).
    bool advanceUntil(double seconds, const std::function<bool()> &condition);

    std::function<bool(const QString &)> isSpecial = [](const QString &spark) { return spark == QLatin1String("lanterns"); };
    VirtualTime time;
    std::unique_ptr<RelayProxy> proxy;
};

} // namespace zq::e2ee_testing
