#include "app/encryption/e2ee.h"

#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/envelope.h"
#include "zq_crypto/key_backup.h"
#include "zq_crypto/safety_code.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace zq {

namespace {

const QString kLinkLocked = QStringLiteral("🔒 Link this device to read this message.");
const QString kNotOpened = QStringLiteral("🔒 This message could not be opened on this device.");
const QString kReminderLocked = QStringLiteral("🔒 This reminder is locked on this device.");
const QString kNotSetUp = QStringLiteral("This device is not set up for encrypted chats yet.");
const QString kNoBackup = QStringLiteral("There is no backup for this account. Link from another device instead.");
const QString kNotCurrentKeys = QStringLiteral("Those keys are not this account’s current keys.");
const QString kTryAgain = QStringLiteral("Something went wrong. Please try again.");

constexpr double kRetryDelays[] = {5, 15, 30, 60, 120, 300};
constexpr double kClaimEvery = 3;
constexpr double kRefreshEvery = 60;
constexpr double kSignerRefreshAfter = 10;
constexpr double kAskAgainAfter = 30;
constexpr int kHistoryPerPass = 40;
constexpr double kHistoryPause = 0.15;

// The session a piece of work began in has ended (stop, or the object is gone): it ends quietly.
struct Abandoned {};

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZqFailure &f) {
        return f.message();
    } catch (const CryptoError &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

bool isAbandoned(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Abandoned &) {
        return true;
    } catch (...) {
        return false;
    }
}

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

// Public operations never let the private Abandoned out.
[[noreturn]] void rethrowForCaller(const std::exception_ptr &failure)
{
    if (isAbandoned(failure))
        throw ZqFailure(kTryAgain);
    std::rethrow_exception(failure);
}

QString asText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toVariant().toString();
}

} // namespace

// One directory refresh that later callers join; it hands its outcome to every waiter.
struct E2ee::Flight {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(std::exception_ptr failure)
    {
        done = true;
        error = std::move(failure);
        const auto ready = std::exchange(waiters, {});
        for (const std::coroutine_handle<> waiter : ready)
            waiter.resume();
    }
};

namespace {

struct FlightAwaiter {
    E2ee::Flight *flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
    void await_resume() const
    {
        if (flight->error)
            std::rethrow_exception(flight->error);
    }
};

} // namespace

E2ee::E2ee(std::function<bool(const QString &)> isSpecial, SecureStore &keyStore, Clock &clock, Timers &timers,
           QObject *parent)
    : QObject(parent)
    , _isSpecial(std::move(isSpecial))
    , _keyStore(keyStore)
    , _clock(clock)
    , _timers(timers)
{
}

E2ee::~E2ee()
{
    if (_retryTimer)
        _timers.cancel(_retryTimer);
    if (_claimTimer)
        _timers.cancel(_claimTimer);
    if (const std::shared_ptr<RelayClient> relay = _relay.lock(); relay && relay->sealer() == this)
        relay->setSealer(nullptr);
}

QString E2ee::keyItem(const QString &userId)
{
    return QStringLiteral("vimbozorli.e2ee.") + userId.toUpper();
}

QString E2ee::recoveryItem(const QString &userId)
{
    return QStringLiteral("vimbozorli.e2ee.recovery.") + userId.toUpper();
}

void E2ee::ensureCurrent(const QPointer<E2ee> &self, quint64 session)
{
    if (!self || !self->isCurrent(session))
        throw Abandoned{};
}

std::shared_ptr<RelayClient> E2ee::relayOrFail() const
{
    std::shared_ptr<RelayClient> relay = _relay.lock();
    if (!relay)
        throw ZqFailure(ZqFailure::signInFirst());
    return relay;
}

void E2ee::setStatus(E2eeStatus status, std::optional<QString> error)
{
    _status = status;
    _error = std::move(error);
    emit changed();
}

void E2ee::write(const QString &line) const
{
    if (log)
        log(line);
    else
        qInfo().noquote() << line;
}

// Start, stop and the account keys.

QCoro::Task<void> E2ee::start(std::shared_ptr<RelayClient> relay, QString userId, bool again)
{
    if (!relay)
        co_return;
    const QString user = userId.toUpper();
    if (_userId == user && _relay.lock() == relay && _status != E2eeStatus::off)
        co_return;
    if (!again)
        _retryCount = 0;
    stop(again);

    QPointer<E2ee> self(this);
    relay->setE2eeExpected(true);
    relay->setLockedReason([self] {
        return self && self->_status == E2eeStatus::needsLink ? LockedReason::needsLink : LockedReason::unlocking;
    });
    _relay = relay;
    _userId = user;
    setStatus(E2eeStatus::starting);
    const quint64 session = _session;

    std::exception_ptr failure;
    try {
        co_await attemptStart(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || isAbandoned(failure) || !self || !self->isCurrent(session))
        co_return;
    write(QStringLiteral("End-to-end encryption could not start yet: ") + describe(failure));
    if (relay->sealer() == this)
        relay->setSealer(nullptr);
    setStatus(E2eeStatus::off);
    scheduleRetry(relay, user);
}

QCoro::Task<void> E2ee::attemptStart(quint64 session)
{
    QPointer<E2ee> self(this);
    const QString user = *_userId;
    co_await refreshDirectory(true);
    ensureCurrent(self, session);
    std::optional<QString> published;
    if (const auto it = _directory.constFind(user); it != _directory.cend())
        published = it->id();

    const std::optional<QString> stored = co_await readItem(keyItem(user));
    ensureCurrent(self, session);
    const std::optional<QString> recovery = co_await readItem(recoveryItem(user));
    ensureCurrent(self, session);
    _recoveryKey = recovery;

    // An item that does not parse counts as absent; it stays until new keys take its place.
    std::optional<AccountKeys> storedKeys;
    if (stored) {
        try {
            storedKeys = AccountKeys::deserialize(*stored);
        } catch (const CryptoError &e) {
            write(QStringLiteral("The keys kept on this device could not be read: ") + e.toString());
        }
    }
    if (storedKeys) {
        if (!published || *published == storedKeys->publicKeys().id()) {
            co_await use(*storedKeys, !published, session);
            co_return;
        }
        co_await removeItem(keyItem(user));
        ensureCurrent(self, session);
    }
    if (!published)
        co_await makeNewKeys(session);
    else
        co_await waitForLink(session);
}

void E2ee::stop(bool keepRetry)
{
    if (!keepRetry && _retryTimer) {
        _timers.cancel(_retryTimer);
        _retryTimer = 0;
    }
    cancelClaim();
    if (const std::shared_ptr<RelayClient> relay = _relay.lock(); relay && relay->sealer() == this)
        relay->setSealer(nullptr);
    _relay.reset();
    _keys.reset();
    _kid.clear();
    _linkRequest.reset();
    _linkCode.reset();
    _receivedKeys.reset();
    _recoveryKey.reset();
    _userId.reset();
    _directory.clear();
    _knownKeys.clear();
    _opened.clear();
    _circleMembers.clear();
    _pendingOrder.clear();
    _pendingHistory.clear();
    _refreshInFlight.reset();
    _sealingHistory = false;
    _claiming = false;
    ++_session;
    _status = E2eeStatus::off;
    emit changed();
}

void E2ee::scheduleRetry(const std::shared_ptr<RelayClient> &relay, const QString &user)
{
    const double delay = kRetryDelays[std::clamp(_retryCount, 0, 5)];
    ++_retryCount;
    if (_retryTimer)
        _timers.cancel(_retryTimer);
    std::weak_ptr<RelayClient> weak = relay;
    _retryTimer = _timers.singleShot(delay, [this, weak, user] {
        _retryTimer = 0;
        const std::shared_ptr<RelayClient> client = weak.lock();
        if (!client || _relay.lock() != client || _userId != user || _status != E2eeStatus::off)
            return;
        auto attempt = start(client, user, true);
    });
}

QCoro::Task<void> E2ee::use(AccountKeys keys, bool publish, quint64 session, E2eeStatus status)
{
    QPointer<E2ee> self(this);
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    if (publish) {
        const PublicKeys &published = keys.publicKeys();
        co_await relay->publishKeys(base64UrlEncode(published.enc()), published.id(), base64UrlEncode(published.sig()));
        ensureCurrent(self, session);
        co_await refreshDirectory(true);
        ensureCurrent(self, session);
    }
    _kid = keys.publicKeys().id();
    _keys = std::move(keys);
    relay->setSealer(this);
    _retryCount = 0;
    _opened.clear();
    relay->resetSync();
    if (wakeSync)
        wakeSync();
    // New keys keep the error of the link attempt they replaced; everything else clears it.
    setStatus(status, status == E2eeStatus::showRecoveryKey ? _error : std::nullopt);
}

QCoro::Task<void> E2ee::makeNewKeys(quint64 session)
{
    QPointer<E2ee> self(this);
    const QString user = *_userId;
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    AccountKeys keys = AccountKeys::generate();
    const QString recovery = newRecoveryKey();
    // The backup is on the relay before the keys are published, so every published kid has one.
    OrderedJson backup = lockBackup(keys, recovery);
    co_await relay->saveKeyBackup(std::move(backup));
    ensureCurrent(self, session);
    co_await _keyStore.write(keyItem(user), keys.serialize());
    ensureCurrent(self, session);
    co_await _keyStore.write(recoveryItem(user), recovery);
    ensureCurrent(self, session);
    _recoveryKey = recovery;
    co_await use(std::move(keys), true, session, E2eeStatus::showRecoveryKey);
}

QCoro::Task<void> E2ee::startFresh()
{
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    if (!_userId)
        throw ZqFailure(ZqFailure::signInFirst());
    QPointer<E2ee> self(this);
    const quint64 session = _session;
    const E2eeStatus before = _status;
    endLinkAttempt();
    std::exception_ptr failure;
    try {
        co_await makeNewKeys(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The device must not be left showing a recovery key for keys it does not use.
    if (self && self->isCurrent(session) && !isAbandoned(failure)) {
        if (before == E2eeStatus::needsLink) {
            setStatus(E2eeStatus::needsLink);
            try {
                co_await waitForLink(session);
            } catch (...) {
            }
        } else if (_status != before) {
            setStatus(before);
        }
    }
    rethrowForCaller(failure);
}

QCoro::Task<void> E2ee::useRecoveryKey(QString typed)
{
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    if (!_userId)
        throw ZqFailure(ZqFailure::signInFirst());
    QPointer<E2ee> self(this);
    const quint64 session = _session;
    const QString user = *_userId;
    std::exception_ptr failure;
    try {
        const std::optional<QJsonObject> backup = co_await relay->keyBackup();
        ensureCurrent(self, session);
        if (!backup)
            throw ZqFailure(kNoBackup);
        AccountKeys keys = unlockBackup(*backup, typed);
        co_await accept(std::move(keys), session);
        ensureCurrent(self, session);
        co_await _keyStore.write(recoveryItem(user), groupRecoveryKey(typed));
        ensureCurrent(self, session);
        const std::optional<QString> stored = co_await readItem(recoveryItem(user));
        ensureCurrent(self, session);
        _recoveryKey = stored;
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        rethrowForCaller(failure);
}

void E2ee::recoveryKeySaved()
{
    if (_status == E2eeStatus::showRecoveryKey)
        setStatus(E2eeStatus::ready);
}

// Device linking.

void E2ee::cancelClaim()
{
    if (_claimTimer)
        _timers.cancel(_claimTimer);
    _claimTimer = 0;
}

void E2ee::endLinkAttempt()
{
    cancelClaim();
    _linkRequest.reset();
    _linkCode.reset();
    _receivedKeys.reset();
}

void E2ee::startClaiming()
{
    cancelClaim();
    _claimTimer = _timers.periodic(kClaimEvery, [this] { auto tick = claim(); });
}

QCoro::Task<void> E2ee::waitForLink(quint64 session)
{
    QPointer<E2ee> self(this);
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    const LinkRequest request = LinkRequest::create();
    // Named first: GCC 12 may destroy a converted temporary inside a co_await expression twice.
    const std::optional<QString> tempPub = request.publicKeyText();
    co_await relay->deviceLink(QStringLiteral("create"), request.lookup(), tempPub);
    ensureCurrent(self, session);
    _linkRequest = request;
    _linkCode = request.code();
    _receivedKeys.reset();
    setStatus(E2eeStatus::needsLink);
    startClaiming();
}

QCoro::Task<void> E2ee::claim()
{
    if (_claiming || (!_receivedKeys && !_linkRequest))
        co_return;
    _claiming = true;
    QPointer<E2ee> self(this);
    const quint64 session = _session;
    bool accepting = false;
    std::exception_ptr failure;
    try {
        if (_receivedKeys) {
            // The relay hands a payload out once: keys that arrived but were not yet accepted are
            // tried again here rather than lost.
            accepting = true;
            const AccountKeys keys = *_receivedKeys;
            co_await accept(keys, session);
        } else {
            const std::shared_ptr<RelayClient> relay = relayOrFail();
            const LinkRequest request = *_linkRequest;
            const QJsonObject reply = co_await relay->deviceLink(QStringLiteral("claim"), request.lookup());
            ensureCurrent(self, session);
            const QJsonValue payload = reply.value(QStringLiteral("payload"));
            if (payload.isObject()) {
                cancelClaim();
                AccountKeys keys = request.receive(payload.toObject());
                _receivedKeys = keys;
                accepting = true;
                co_await accept(std::move(keys), session);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(session))
        co_return;
    switch (failure ? classify(failure) : Outcome::none) {
    case Outcome::none:
    case Outcome::abandoned:
        break;
    case Outcome::gone:
        if (!accepting) {
            // The relay forgot this link: show a new code.
            try {
                co_await waitForLink(session);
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
            setStatus(E2eeStatus::needsLink, kTryAgain);
            if (!_claimTimer)
                startClaiming();
        }
        break;
    case Outcome::crypto:
        _receivedKeys.reset();
        cancelClaim();
        setStatus(E2eeStatus::needsLink, cryptoMessage(failure));
        break;
    }
    if (self && self->isCurrent(session))
        _claiming = false;
}

QCoro::Task<void> E2ee::accept(AccountKeys keys, quint64 session)
{
    QPointer<E2ee> self(this);
    const QString user = *_userId;
    co_await refreshDirectory(true);
    ensureCurrent(self, session);
    const auto published = _directory.constFind(user);
    if (published == _directory.cend() || published->id() != keys.publicKeys().id())
        throw CryptoFailure(kNotCurrentKeys);
    co_await _keyStore.write(keyItem(user), keys.serialize());
    ensureCurrent(self, session);
    endLinkAttempt();
    co_await use(std::move(keys), false, session);
}

QCoro::Task<void> E2ee::approveLink(QString code)
{
    if (!_keys || !ready())
        throw ZqFailure(kNotSetUp);
    const AccountKeys keys = *_keys;
    const QString lookup = linkLookup(code);
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    const QJsonObject found = co_await relay->deviceLink(QStringLiteral("find"), lookup);
    std::optional<OrderedJson> payload = sendLink(keys, code, found.value(QStringLiteral("tempPub")).toString());
    const std::optional<QString> noTempPub;
    co_await relay->deviceLink(QStringLiteral("approve"), lookup, noTempPub, std::move(payload));
}

// The key directory.

QCoro::Task<void> E2ee::refreshDirectory(bool force)
{
    if (!force && _clock.now() - _lastRefresh < kRefreshEvery)
        co_return;
    std::shared_ptr<Flight> flight = _refreshInFlight;
    if (!flight) {
        flight = std::make_shared<Flight>();
        _refreshInFlight = flight;
        auto running = runRefresh(flight, _session);
    }
    FlightAwaiter joined{flight.get()};
    co_await joined;
}

QCoro::Task<void> E2ee::runRefresh(std::shared_ptr<Flight> flight, quint64 session)
{
    QPointer<E2ee> self(this);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<RelayClient> relay = relayOrFail();
        const QJsonObject keys = co_await relay->keys();
        ensureCurrent(self, session);

        const QHash<QString, PublicKeys> before = _directory;
        bool differs = false;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QString user = it.key().toUpper();
            const QJsonObject entry = it.value().toObject();
            // One malformed key set is skipped: it must not cost every other friend their keys.
            const auto file = [&](const QJsonValue &set) -> std::optional<PublicKeys> {
                try {
                    if (!set.isObject())
                        throw CryptoDataError(QStringLiteral("a key set is not an object"));
                    PublicKeys found = PublicKeys::fromJson(set.toObject());
                    _knownKeys[user].insert(found.id(), found);
                    return found;
                } catch (const CryptoError &e) {
                    write(QStringLiteral("Skipped a published key set of ") + user + QStringLiteral(": ") + e.toString());
                    return std::nullopt;
                }
            };
            for (const QJsonValue &set : entry.value(QStringLiteral("previous")).toArray())
                file(set);
            const QJsonValue current = entry.value(QStringLiteral("current"));
            if (!current.isObject()) {
                if (_directory.remove(user) > 0)
                    differs = true;
                continue;
            }
            const std::optional<PublicKeys> keysNow = file(current);
            if (!keysNow)
                continue; // the entry stays as it was
            const auto old = before.constFind(user);
            _directory.insert(user, *keysNow);
            if (old != before.cend() && *old == *keysNow)
                continue;
            differs = true;
            if (old != before.cend() && user != _userId && keysChanged)
                keysChanged(user);
            ensureCurrent(self, session);
        }
        _lastRefresh = _clock.now();
        if (differs)
            emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->_refreshInFlight == flight)
        self->_refreshInFlight.reset();
    flight->finish(failure);
}

QCoro::Task<PublicKeys> E2ee::signerKeys(QString userId, QString kid)
{
    const QString user = userId.toUpper();
    PublicKeys found = _knownKeys.value(user).value(kid);
    if (!found.isNull())
        co_return found;
    QPointer<E2ee> self(this);
    const quint64 session = _session;
    co_await refreshDirectory(_clock.now() - _lastRefresh > kSignerRefreshAfter);
    ensureCurrent(self, session);
    PublicKeys again = _knownKeys.value(user).value(kid);
    co_return again;
}

bool E2ee::isEncryptedWith(const QString &friendId) const
{
    return ready() && _directory.contains(friendId.toUpper());
}

std::optional<QString> E2ee::safetyCodeWith(const QString &friendId) const
{
    const auto theirs = _directory.constFind(friendId.toUpper());
    if (!_keys || theirs == _directory.cend())
        return std::nullopt;
    return safetyCode(_keys->publicKeys(), *theirs);
}

// Sealing.

QString E2ee::chargeFor(const std::optional<QString> &surprise)
{
    if (!surprise)
        return QStringLiteral("none");
    if (_isSpecial && _isSpecial(*surprise))
        return QStringLiteral("special");
    return QStringLiteral("spark");
}

QCoro::Task<std::optional<OrderedJson>> E2ee::sealItem(QString id, QString target, QStringList recipients,
                                                        OrderedJson payload)
{
    if (!_keys || !_userId || !ready())
        co_return std::nullopt;
    QPointer<E2ee> self(this);
    const quint64 session = _session;
    for (QString &recipient : recipients)
        recipient = recipient.toUpper();

    QStringList missing;
    for (const QString &recipient : std::as_const(recipients)) {
        if (!_directory.contains(recipient))
            missing.append(recipient);
    }
    if (!missing.isEmpty()) {
        const double now = _clock.now();
        bool force = false;
        for (const QString &recipient : std::as_const(missing)) {
            const auto asked = _lastAsked.constFind(recipient);
            if (asked == _lastAsked.cend() || now - *asked >= kAskAgainAfter)
                force = true;
            _lastAsked.insert(recipient, now);
        }
        try {
            co_await refreshDirectory(force);
            ensureCurrent(self, session);
        } catch (const Abandoned &) {
            // Never fall back to the clear form because the session ended meanwhile.
            throw ZqFailure(ZqFailure::stillUnlocking());
        }
        if (!_keys || !_userId || !ready())
            throw ZqFailure(ZqFailure::stillUnlocking());
    }

    QList<PublicKeys> readers;
    for (const QString &recipient : std::as_const(recipients)) {
        const auto keys = _directory.constFind(recipient);
        if (keys == _directory.cend())
            co_return std::nullopt;
        readers.append(*keys);
    }
    readers.append(_keys->publicKeys());
    const Envelope envelope = seal(payload, MessageContext{id, *_userId, target}, *_keys, readers);
    co_return envelope.toJson();
}

std::optional<QStringList> E2ee::circleReaders(const QString &circle) const
{
    const auto members = _circleMembers.constFind(circle.toUpper());
    if (members == _circleMembers.cend())
        return std::nullopt;
    QStringList others;
    for (const QString &member : *members) {
        if (member.toUpper() != _userId.value_or(QString()))
            others.append(member.toUpper());
    }
    return others;
}

QCoro::Task<std::optional<OrderedJson>> E2ee::sealDirect(OrderedJson payload, QString id, QString recipient)
{
    return sealItem(std::move(id), recipient, QStringList{recipient}, std::move(payload));
}

QCoro::Task<std::optional<OrderedJson>> E2ee::sealCircle(QString circle, OrderedJson payload, QString id)
{
    const std::optional<QStringList> readers = circleReaders(circle);
    if (!readers)
        co_return std::nullopt;
    std::optional<OrderedJson> envelope = co_await sealItem(std::move(id), circle, *readers, std::move(payload));
    co_return envelope;
}

// Opening.

QCoro::Task<std::optional<QJsonObject>> E2ee::openEnvelope(QString id, QJsonObject envelope, QString target,
                                                           QString sender)
{
    // The cache is keyed by the whole context, not just the item: a relay that repeats an opened
    // envelope under another sender or target must meet the signature check again.
    const QString cacheKey = id.toUpper() + u'|' + sender.toUpper() + u'|' + target.toUpper() + u'|'
                             + envelope.value(QStringLiteral("sig")).toString();
    if (const auto cached = _opened.constFind(cacheKey); cached != _opened.cend()) {
        QJsonObject payload = *cached;
        co_return payload;
    }
    if (!_keys)
        co_return std::nullopt;
    QPointer<E2ee> self(this);
    const quint64 session = _session;
    const AccountKeys keys = *_keys;
    std::exception_ptr failure;
    try {
        const QString signerKid = envelopeSigner(envelope);
        const PublicKeys signer = co_await signerKeys(sender, signerKid);
        ensureCurrent(self, session);
        if (signer.isNull())
            co_return std::nullopt;
        QJsonObject payload = open(MessageContext{id, sender, target}, envelope, keys, signer);
        _opened.insert(cacheKey, payload);
        co_return payload;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isAbandoned(failure) && self && self->isCurrent(session))
        write(QStringLiteral("Could not open message ") + id + QStringLiteral(": ") + describe(failure));
    co_return std::nullopt;
}

QCoro::Task<void> E2ee::openMoment(QJsonObject &item, bool direct, QString target)
{
    const QJsonValue envelope = item.value(QStringLiteral("envelope"));
    if (!envelope.isObject() || target.isEmpty())
        co_return;
    QPointer<E2ee> self(this);
    const std::optional<QJsonObject> payload = co_await openEnvelope(
        item.value(QStringLiteral("id")).toString(), envelope.toObject(), target,
        item.value(QStringLiteral("sender")).toString());
    item.insert(QStringLiteral("sealed"), true);
    if (!payload) {
        item.insert(QStringLiteral("locked"), true);
        item.insert(QStringLiteral("gesture"), QStringLiteral("wave"));
        item.insert(QStringLiteral("text"), self && self->_status == E2eeStatus::needsLink ? kLinkLocked : kNotOpened);
        co_return;
    }
    const QJsonValue gesture = payload->value(QStringLiteral("gesture"));
    item.insert(QStringLiteral("gesture"),
                gesture.isString() && !gesture.toString().isEmpty() ? gesture.toString() : QStringLiteral("wave"));
    const QJsonValue text = payload->value(QStringLiteral("text"));
    item.insert(QStringLiteral("text"), text.isString() ? text.toString() : QString());
    if (!direct)
        co_return;
    item.insert(QStringLiteral("tone"), payload->value(QStringLiteral("tone")).toString() == QLatin1String("partner")
                                            ? QStringLiteral("partner")
                                            : QStringLiteral("friendly"));
    // A spark plays only when the clear charge (which the relay can see and bill) agrees with the
    // sealed one and with the spark itself.
    const QJsonValue surprise = payload->value(QStringLiteral("surprise"));
    const QJsonValue clearChargeValue = item.value(QStringLiteral("charge"));
    const QString clearCharge = clearChargeValue.isString() ? clearChargeValue.toString() : QStringLiteral("none");
    bool accepted = false;
    if (surprise.isString() && self) {
        const QString spark = surprise.toString();
        accepted = clearCharge == self->chargeFor(spark)
                   && payload->value(QStringLiteral("charge")) == QJsonValue(clearCharge);
    }
    if (!accepted) {
        item.insert(QStringLiteral("surprise"), QJsonValue::Null);
        item.insert(QStringLiteral("duration"), QJsonValue::Null);
        co_return;
    }
    item.insert(QStringLiteral("surprise"), surprise.toString());
    const QJsonValue duration = payload->value(QStringLiteral("duration"));
    const double seconds = duration.toDouble();
    const bool integral = duration.isDouble() && std::isfinite(seconds) && std::floor(seconds) == seconds
                          && std::fabs(seconds) <= 2147483647.0;
    item.insert(QStringLiteral("duration"), integral ? static_cast<int>(seconds) : 4);
}

QCoro::Task<void> E2ee::openReply(QJsonObject &reply)
{
    QPointer<E2ee> self(this);
    for (const QJsonValue &value : reply.value(QStringLiteral("circles")).toArray()) {
        const QJsonObject circle = value.toObject();
        const QJsonValue id = circle.value(QStringLiteral("id"));
        const QJsonValue members = circle.value(QStringLiteral("members"));
        if (!id.isString() || !members.isArray())
            continue;
        QStringList list;
        for (const QJsonValue &member : members.toArray())
            list.append(asText(member));
        _circleMembers.insert(id.toString().toUpper(), list);
    }

    for (int pass = 0; pass < 2; ++pass) {
        const bool direct = pass == 0;
        const QString key = direct ? QStringLiteral("moments") : QStringLiteral("groupMoments");
        const QString kind = direct ? QStringLiteral("direct") : QStringLiteral("circle");
        const QString targetKey = direct ? QStringLiteral("recipient") : QStringLiteral("circle");
        const QJsonValue value = reply.value(key);
        if (!value.isArray())
            continue;
        QJsonArray items = value.toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items.at(i).isObject())
                continue;
            if (!self)
                co_return;
            QJsonObject item = items.at(i).toObject();
            noteHistory(item, kind);
            co_await openMoment(item, direct, item.value(targetKey).toString());
            items[i] = item;
        }
        reply.insert(key, items);
    }
    if (!self)
        co_return;
    if (!_pendingOrder.isEmpty() && ready()) {
        auto pass = sealHistory();
    }

    const QJsonValue single = reply.value(QStringLiteral("moment"));
    if (single.isObject()) {
        QJsonObject item = single.toObject();
        const bool direct = item.contains(QStringLiteral("recipient"));
        const QString target = direct ? item.value(QStringLiteral("recipient")).toString()
                                      : item.value(QStringLiteral("circle")).toString();
        co_await openMoment(item, direct, target);
        reply.insert(QStringLiteral("moment"), item);
    }
}

QCoro::Task<void> E2ee::openReminders(QList<QJsonObject> &reminders)
{
    QPointer<E2ee> self(this);
    for (QJsonObject &item : reminders) {
        const QJsonValue envelope = item.value(QStringLiteral("envelope"));
        if (!envelope.isObject())
            continue;
        if (!self)
            co_return;
        const std::optional<QJsonObject> payload =
            co_await openEnvelope(item.value(QStringLiteral("id")).toString(), envelope.toObject(),
                                  _userId.value_or(QString()), item.value(QStringLiteral("from")).toString());
        item.insert(QStringLiteral("text"),
                    payload ? payload->value(QStringLiteral("text")).toString() : kReminderLocked);
    }
}

// The user's own older plain moments.

void E2ee::noteHistory(const QJsonObject &item, const QString &kind)
{
    const QJsonValue envelope = item.value(QStringLiteral("envelope"));
    if (!(envelope.isUndefined() || envelope.isNull()) || !_userId)
        return;
    if (item.value(QStringLiteral("sender")).toString().toUpper() != *_userId)
        return;
    const QJsonValue gesture = item.value(QStringLiteral("gesture"));
    const QJsonValue id = item.value(QStringLiteral("id"));
    if (!gesture.isString() || gesture.toString().isEmpty() || !id.isString() || id.toString().isEmpty())
        return;
    const QString key = id.toString().toUpper();
    QJsonObject copy = item;
    copy.insert(QStringLiteral("kind"), kind);
    if (!_pendingHistory.contains(key))
        _pendingOrder.append(key);
    _pendingHistory.insert(key, copy);
}

void E2ee::forgetHistory(const QString &key)
{
    _pendingHistory.remove(key);
    _pendingOrder.removeOne(key);
}

QCoro::Task<void> E2ee::sealHistory()
{
    if (_sealingHistory)
        co_return;
    _sealingHistory = true;
    QPointer<E2ee> self(this);
    const quint64 session = _session;
    std::exception_ptr failure;
    try {
        const QStringList order = _pendingOrder;
        int sent = 0;
        for (const QString &key : order) {
            ensureCurrent(self, session);
            if (sent >= kHistoryPerPass || !ready())
                break;
            const auto found = _pendingHistory.constFind(key);
            if (found == _pendingHistory.cend())
                continue;
            const QJsonObject item = *found;
            const QString kind = item.value(QStringLiteral("kind")).toString();
            const QString id = item.value(QStringLiteral("id")).toString();
            const QString text = item.value(QStringLiteral("text")).toString();
            QString charge = QStringLiteral("none");
            std::optional<OrderedJson> envelope;
            if (kind == QLatin1String("direct")) {
                std::optional<QString> spark;
                if (item.value(QStringLiteral("surprise")).isString())
                    spark = item.value(QStringLiteral("surprise")).toString();
                charge = chargeFor(spark);
                const QJsonValue toneValue = item.value(QStringLiteral("tone"));
                QString tone = QStringLiteral("friendly");
                if (toneValue.isString())
                    tone = toneValue.toString();
                OrderedJson payload = OrderedJson::object();
                payload.insert(QStringLiteral("gesture"), item.value(QStringLiteral("gesture")).toString());
                payload.insert(QStringLiteral("text"), text);
                payload.insert(QStringLiteral("tone"), tone);
                if (spark) {
                    const QJsonValue duration = item.value(QStringLiteral("duration"));
                    payload.insert(QStringLiteral("surprise"), *spark);
                    if (duration.isDouble())
                        payload.insert(QStringLiteral("duration"), OrderedJson(duration));
                    else
                        payload.insert(QStringLiteral("duration"), 4);
                }
                payload.insert(QStringLiteral("charge"), charge);
                const QString recipient = item.value(QStringLiteral("recipient")).toString();
                const QStringList readers(recipient);
                envelope = co_await sealItem(id, recipient, readers, std::move(payload));
            } else if (kind == QLatin1String("circle")) {
                const QString circle = item.value(QStringLiteral("circle")).toString();
                OrderedJson payload = OrderedJson::object();
                payload.insert(QStringLiteral("gesture"), item.value(QStringLiteral("gesture")).toString());
                payload.insert(QStringLiteral("text"), text);
                if (const std::optional<QStringList> readers = circleReaders(circle))
                    envelope = co_await sealItem(id, circle, *readers, std::move(payload));
            }
            ensureCurrent(self, session);
            // An entry that cannot be sealed yet keeps its place; the pass goes on with the rest.
            if (!envelope)
                continue;
            const std::shared_ptr<RelayClient> relay = relayOrFail();
            co_await relay->sealHistory(charge, std::move(*envelope), key, kind);
            ensureCurrent(self, session);
            forgetHistory(key);
            ++sent;
            auto pause = _timers.sleep(kHistoryPause);
            co_await pause;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->isCurrent(session))
        co_return;
    if (failure && !isAbandoned(failure))
        write(QStringLiteral("Could not seal older messages yet: ") + describe(failure));
    _sealingHistory = false;
}

QCoro::Task<std::optional<QString>> E2ee::readItem(QString name)
{
    std::optional<QString> value;
    try {
        value = co_await _keyStore.read(name);
    } catch (...) {
        value.reset(); // a keychain that cannot be read counts as an absent item
    }
    co_return value;
}

QCoro::Task<void> E2ee::removeItem(QString name)
{
    try {
        co_await _keyStore.remove(name);
    } catch (...) {
    }
}

} // namespace zq
