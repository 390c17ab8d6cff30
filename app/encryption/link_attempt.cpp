#include "app/encryption/link_attempt.h"

#include "app/encryption/e2ee_p.h"

#include <QJsonObject>
#include <QJsonValue>

#include <exception>
#include <utility>

namespace zq {

namespace {

constexpr double kClaimEvery = 3;

enum class Outcome { none, abandoned, gone, crypto, other };

Outcome classify(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Abandoned &) {
        return Outcome::abandoned;
    } catch (const ZqFailure &f) {
        return f.status() == 404 ? Outcome::gone : Outcome::other;
    } catch (const CryptoError &) {
        return Outcome::crypto;
    } catch (...) {
        return Outcome::other;
    }
}

QString cryptoMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CryptoError &e) {
        return e.message();
    } catch (...) {
        return QString();
    }
}

} // namespace

LinkAttempt::LinkAttempt(Timers &timers, Hooks hooks) : _timers(timers), _hooks(std::move(hooks)) {}

LinkAttempt::~LinkAttempt()
{
    cancelClaim();
}

void LinkAttempt::cancelClaim()
{
    if (_claimTimer)
        _timers.cancel(_claimTimer);
    _claimTimer = 0;
}

void LinkAttempt::end()
{
    cancelClaim();
    _request.reset();
    _code.reset();
    _received.reset();
}

void LinkAttempt::reset()
{
    end();
    _claiming = false;
    _period.renew();
}

void LinkAttempt::startClaiming()
{
    cancelClaim();
    _claimTimer = _timers.periodic(kClaimEvery, [this] { auto tick = claim(); });
}

QCoro::Task<void> LinkAttempt::begin()
{
    const LifetimeGuard::Token period = _period.token();
    const std::shared_ptr<RelayClient> relay = _hooks.relay();
    const LinkRequest request = LinkRequest::create();
    // Named first: GCC 12 may destroy a converted temporary inside a co_await expression twice.
    const std::optional<QString> tempPub = request.publicKeyText();
    co_await relay->deviceLink(QStringLiteral("create"), request.lookup(), tempPub);
    ensureCurrent(period);
    _request = request;
    _code = request.code();
    _received.reset();
    _hooks.waiting(std::nullopt);
    startClaiming();
}

QCoro::Task<void> LinkAttempt::claim()
{
    if (_claiming || (!_received && !_request))
        co_return;
    _claiming = true;
    const LifetimeGuard::Token period = _period.token();
    bool accepting = false;
    std::exception_ptr failure;
    try {
        if (_received) {
            // The relay hands a payload out once: keys that arrived but were not yet accepted are
            // tried again here rather than lost.
            accepting = true;
            const AccountKeys keys = *_received;
            co_await _hooks.accept(keys);
        } else {
            const std::shared_ptr<RelayClient> relay = _hooks.relay();
            const LinkRequest request = *_request;
            const QJsonObject reply = co_await relay->deviceLink(QStringLiteral("claim"), request.lookup());
            ensureCurrent(period);
            const QJsonValue payload = reply.value(QStringLiteral("payload"));
            if (payload.isObject()) {
                cancelClaim();
                AccountKeys keys = request.receive(payload.toObject());
                _received = keys;
                accepting = true;
                co_await _hooks.accept(std::move(keys));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!period.alive())
        co_return;
    switch (failure ? classify(failure) : Outcome::none) {
    case Outcome::none:
    case Outcome::abandoned:
        break;
    case Outcome::gone:
        if (!accepting) {
            // The relay forgot this link: show a new code.
            try {
                co_await begin();
            } catch (...) {
                // The next tick claims the old lookup, meets the 404 again and tries once more.
            }
            break;
        }
        [[fallthrough]];
    case Outcome::other:
        // While claiming, the next tick simply tries again. Keys already received are kept and
        // their acceptance retried on every tick, so the user is never left waiting in silence.
        if (accepting) {
            _hooks.waiting(kTryAgain);
            if (!_claimTimer)
                startClaiming();
        }
        break;
    case Outcome::crypto:
        _received.reset();
        cancelClaim();
        _hooks.waiting(cryptoMessage(failure));
        break;
    }
    if (period.alive())
        _claiming = false;
}

QCoro::Task<void> LinkAttempt::approve(AccountKeys keys, QString code)
{
    const QString lookup = linkLookup(code);
    const std::shared_ptr<RelayClient> relay = _hooks.relay();
    const QJsonObject found = co_await relay->deviceLink(QStringLiteral("find"), lookup);
    std::optional<OrderedJson> payload = sendLink(keys, code, found.value(QStringLiteral("tempPub")).toString());
    const std::optional<QString> noTempPub;
    co_await relay->deviceLink(QStringLiteral("approve"), lookup, noTempPub, std::move(payload));
}

} // namespace zq
