/*
 * Builds devices whose relay clients talk to the real backend through the proxy, and moves time
 * for their managers. Two clocks are in play: the managers and the proxy share the fixture's
 * `time`, which tests advance, while the relay clients sit on one that stands still. SetUp() has
 * to run before device(), because the clients are given the proxy's address.
 */
#include "e2ee_test_support.h"

#include "zq_api/backend_config.h"
#include "zq_crypto/account_keys.h"
#include "zq_crypto/crypto_error.h"
#include "zq_testing/run_task.h"

#include <QElapsedTimer>
#include <QThread>

namespace zq::e2ee_testing {

using namespace zq::testing;

namespace {

// The relay clients' own clock: it never moves, and it lives as long as the program, because an
// exchange that a dropped client ended may still cancel its time-out on a later turn of the loop.
VirtualTime &relayTime()
{
    static VirtualTime time;
    return time;
}

} // namespace

QString storedKid(const TestDevice &device)
{
    const QString text = device.store.items().value(E2ee::keyItem(device.user.id));
    try {
        return AccountKeys::deserialize(text).publicKeys().id();
    } catch (const CryptoError &) {
        return QString();
    }
}

void E2eeBackendTest::SetUpTestSuite()
{
    startBackend(LocalBackendOptions::withHold(1));
}

void E2eeBackendTest::SetUp()
{
    // A new proxy for each test, so recorded requests and fakes do not carry over, while the
    // backend stays up for the suite.
    proxy = std::make_unique<RelayProxy>(*backend, time);
}

std::unique_ptr<TestDevice> E2eeBackendTest::device(const TestUser &user, const QString &name)
{
    auto d = std::make_unique<TestDevice>();
    d->name = name;
    d->user = user;
    restart(*d);
    return d;
}

void E2eeBackendTest::restart(TestDevice &d)
{
    d.e2ee.reset();
    const QString token = d.user.accessToken;
    d.relay = std::make_shared<RelayClient>(BackendConfig::at(proxy->baseUrl(), backend->publishableKey()), relayTime(),
                                            relayTime(), d.name, std::nullopt,
                                            [token]() -> QCoro::Task<QString> { co_return token; });
    d.e2ee = std::make_unique<E2ee>(isSpecial, d.store, time, time);
    // The callbacks keep a bare pointer to the device. It stays valid because the device owns the
    // manager and must not be moved.
    TestDevice *raw = &d;
    d.e2ee->log = [raw](const QString &line) { raw->log.append(line); };
    d.e2ee->keysChanged = [raw](const QString &id) { raw->keysChanged.append(id); };
}

void E2eeBackendTest::start(TestDevice &d)
{
    runTask(d.e2ee->start(d.relay, d.user.id));
}

bool E2eeBackendTest::driveUntil(const std::function<bool()> &condition)
{
    QElapsedTimer real;
    real.start();
    QElapsedTimer quiet;
    quiet.start();
    while (!condition()) {
        if (real.elapsed() > 20000)
            return false;
        if (detail::pumpOnce()) {
            quiet.restart();
            continue;
        }
        // Time jumps only when no request is open, a timer is waiting and the loop has been idle
        // for 25 real ms. Otherwise a timer could overtake a reply.
        if (proxy->open() == 0 && time.pending() > 0 && quiet.elapsed() >= 25) {
            time.advanceToNext();
            quiet.restart();
            continue;
        }
        QThread::msleep(1);
    }
    return true;
}

bool E2eeBackendTest::advanceUntil(double seconds, const std::function<bool()> &condition)
{
    time.advance(seconds);
    return pumpUntil(condition, 20000);
}

} // namespace zq::e2ee_testing
