// The account operations of the central state against the real local backend: the list of this
// account's computers, removing one (which ends its session) and deleting the account.

#include "state_test_support.h"

#include "zq_core/timers.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/real_time.h"

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;
using namespace zq::statetest;

namespace {

using zq::testing::realClock;
using zq::testing::realTimers;

// One computer running the app, with its own keychain and install identifier.
struct Computer {
    Computer(LocalBackend &backend, const QString &name, const QString &install)
        : config(BackendConfig::at(backend.baseUrl(), backend.publishableKey())), store(secrets),
          auth(config, store, realClock(), realTimers())
    {
        auto factory = [this, name, install](TokenProvider tokens) {
            return std::make_shared<RelayClient>(config, realClock(), realTimers(), name, install, std::move(tokens));
        };
        state = std::make_unique<AppState>(auth, Catalogue::loadDefault(), factory, realClock(), realTimers());
        runTask(state->start());
    }

    MemorySecureStore secrets;
    BackendConfig config;
    SecureSessionStore store;
    AccountAuth auth;
    std::unique_ptr<AppState> state;
};

} // namespace

TEST(AppStateAccount, DevicesListsBothComputersAndRemovingOneEndsItsSession)
{
    // A short hold: the removed laptop learns of it at its next round.
    LocalBackend backend(LocalBackendOptions::withHold(2));
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    Computer desk(backend, QStringLiteral("Desk"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    Computer laptop(backend, QStringLiteral("Laptop"), QStringLiteral("fedcba9876543210fedcba9876543210"));
    ASSERT_TRUE(runTask(desk.state->signIn(ada.email, ada.password)));
    ASSERT_TRUE(runTask(laptop.state->signIn(ada.email, ada.password)));

    const std::optional<DeviceList> list = runTask(desk.state->devices());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->devices.size(), 2);
    QString laptopId;
    for (const Device &device : list->devices) {
        if (device.name == QLatin1String("Laptop")) {
            EXPECT_FALSE(device.current);
            laptopId = device.id;
        } else {
            EXPECT_EQ(device.name, "Desk");
            EXPECT_TRUE(device.current);
        }
    }
    ASSERT_FALSE(laptopId.isEmpty());

    EXPECT_TRUE(runTask(desk.state->removeDevice(laptopId)));
    EXPECT_FALSE(desk.state->error().has_value());
    // The laptop's next round finds its session gone and signs out.
    EXPECT_TRUE(until([&] { return laptop.state->phase() == Phase::signedOut; }));
    const std::optional<DeviceList> after = runTask(desk.state->devices());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->devices.size(), 1);
}

TEST(AppStateAccount, DeletingTheAccountSignsOutForGood)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    Computer desk(backend, QStringLiteral("Desk"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(runTask(desk.state->signIn(ada.email, ada.password)));

    EXPECT_TRUE(runTask(desk.state->deleteAccount()));
    EXPECT_EQ(desk.state->phase(), Phase::signedOut);
    EXPECT_FALSE(runTask(desk.state->signIn(ada.email, ada.password)));
    EXPECT_NE(desk.state->phase(), Phase::ready);
    EXPECT_TRUE(desk.state->error().has_value());
}
