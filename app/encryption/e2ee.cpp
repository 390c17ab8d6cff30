/*
 * Runs end-to-end encryption for one account: it brings up the account's keys, seals outgoing
 * items and opens incoming ones in place. A start chooses between stored keys, a new set and
 * linking from another device; each route, when it succeeds, ends in use, which makes this object
 * the relay's sealer. Long operations hold a session token and check it after awaiting, because
 * stop renews the session and so ends the work begun under it. Sealing and opening share the key
 * directory, and openReply fills the member lists that circle sealing reads.
 */
#include "app/encryption/e2ee.h"

#include "app/app_log.h"
#include "app/encryption/e2ee_p.h"
#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/envelope.h"
#include "zq_crypto/backup_work.h"
#include "zq_crypto/key_backup.h"
#include "zq_crypto/safety_code.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace zq {

namespace {

const QString kLinkLocked = QStringLiteral("🔒 Link this device to read this message.");
const QString kNotOpened = QStringLiteral("🔒 This message could not be opened on this device.");
const QString kReminderLocked = QStringLiteral("🔒 This reminder is locked on this device.");
const QString kNotSetUp = QStringLiteral("This device is not set up for encrypted chats yet.");
const QString kNoBackup = QStringLiteral("There is no backup for this account. Link from another device instead.");
const QString kNotCurrentKeys = QStringLiteral("Those keys are not this account’s current keys.");

// The first failure waits 5, the next 15, and the sixth and all later ones 300, since the index is
// clamped to the last entry.
constexpr double kRetryDelays[] = {5, 15, 30, 60, 120, 300};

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
    // Seventeen significant digits carry a double through text and back unchanged, while 'g' still
    // prints a whole 42 as plain 42.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toVariant().toString();
}

} // namespace

E2ee::E2ee(std::function<bool(const QString &)> isSpecial, SecureStore &keyStore, Clock &clock, Timers &timers,
           QObject *parent)
    : QObject(parent)
    , _isSpecial(std::move(isSpecial))
    , _keyStore(keyStore)
    , _timers(timers)
    , _directory(clock, timers,
                 KeyDirectory::Hooks{
                     [this] { return relayOrFail(); },
                     [this](const QString &line) { write(line); },
                     [this] { emit changed(); },
                     [this](const QString &user) {
                         if (user != _userId && keysChanged)
                             keysChanged(user);
                     },
                 })
    , _link(timers,
            LinkAttempt::Hooks{
                [this] { return relayOrFail(); },
                [this](AccountKeys keys) { return accept(std::move(keys), _session.token()); },
                [this](std::optional<QString> error) { setStatus(E2eeStatus::needsLink, std::move(error)); },
            })
    , _history(timers,
               HistoryResealer::Hooks{
                   [this] { return relayOrFail(); },
                   [this] { return ready(); },
                   [this](const std::optional<QString> &surprise) { return chargeFor(surprise); },
                   [this](const QString &circle) { return circleReaders(circle); },
                   [this](QString id, QString target, QStringList readers, OrderedJson payload) {
                       return sealItem(std::move(id), std::move(target), std::move(readers), std::move(payload));
                   },
                   [this](const QString &line) { write(line); },
               })
{
}

E2ee::~E2ee()
{
    // Coroutines may still be suspended when the object goes. Ending both tokens first lets them
    // see that and leave the members alone, and the retry timer is cancelled because its callback
    // captures this.
    _lifetime.end();
    _session.end();
    if (_retryTimer)
        _timers.cancel(_retryTimer);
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

std::shared_ptr<RelayClient> E2ee::relayOrFail() const
{
    // Only a weak reference is held, so the relay can go away at any time; the returned shared
    // pointer keeps it alive for as long as the caller's work lasts.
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
        qCInfo(zqApp).noquote() << line;
}

// Start, stop and the account keys.

QCoro::Task<void> E2ee::start(std::shared_ptr<RelayClient> relay, QString userId, bool again)
{
    if (!relay)
        co_return;
    const QString user = userId.toUpper();
    // A repeated call for the same user and relay does nothing while an attempt or a session is
    // running; with the status off it goes through, which is how a retry gets in.
    if (_userId == user && _relay.lock() == relay && _status != E2eeStatus::off)
        co_return;
    // Only a retry keeps the count, so a call from outside starts again at the shortest delay.
    if (!again)
        _retryCount = 0;
    stop(again);

    relay->setE2eeExpected(true);
    // The relay may outlive this object and still hold the callback, so the token is tested before
    // _status is read.
    relay->setLockedReason([this, alive = _lifetime.token()] {
        return alive.alive() && _status == E2eeStatus::needsLink ? LockedReason::needsLink : LockedReason::unlocking;
    });
    _relay = relay;
    _userId = user;
    setStatus(E2eeStatus::starting);
    const LifetimeGuard::Token session = _session.token();

    std::exception_ptr failure;
    try {
        co_await attemptStart(session);
    } catch (...) {
        failure = std::current_exception();
    }
    // An ended session means that a stop or a newer start has taken over, and its status must not
    // be overwritten here.
    if (!failure || isAbandoned(failure) || !session.alive())
        co_return;
    write(QStringLiteral("End-to-end encryption could not start yet: ") + describeFailure(failure));
    if (relay->sealer() == this)
        relay->setSealer(nullptr);
    // _relay and _userId stay set although the status is off, because the retry timer compares
    // both before it starts again.
    setStatus(E2eeStatus::off);
    scheduleRetry(relay, user);
}

// Chooses by comparing the stored keys with the published id. A match is used as it is; stored
// keys with nothing published are used and published; stored keys that differ are removed and the
// device has to link. With no usable stored keys, it makes new ones if nothing is published and
// links otherwise.
QCoro::Task<void> E2ee::attemptStart(LifetimeGuard::Token session)
{
    const QString user = *_userId;
    co_await _directory.refresh(true);
    // Another start or a stop can run during an await, so the session is checked before members
    // are touched again.
    ensureCurrent(session);
    std::optional<QString> published;
    if (const std::optional<PublicKeys> keys = _directory.current(user))
        published = keys->id();

    const std::optional<QString> stored = co_await readItem(keyItem(user));
    ensureCurrent(session);
    const std::optional<QString> recovery = co_await readItem(recoveryItem(user));
    ensureCurrent(session);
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
        ensureCurrent(session);
    }
    if (!published)
        co_await makeNewKeys(session);
    else
        co_await _link.begin();
}

void E2ee::stop(bool keepRetry)
{
    if (!keepRetry && _retryTimer) {
        _timers.cancel(_retryTimer);
        _retryTimer = 0;
    }
    _link.reset();
    if (const std::shared_ptr<RelayClient> relay = _relay.lock(); relay && relay->sealer() == this)
        relay->setSealer(nullptr);
    _relay.reset();
    _keys.reset();
    _kid.clear();
    _recoveryKey.reset();
    _userId.reset();
    _directory.clear();
    _opened.clear();
    _circleMembers.clear();
    _history.clear();
    // Tokens handed out before this point are dead from here on, so a coroutine still suspended
    // from the old session stops at its next check instead of writing into the cleared state.
    _session.renew();
    _status = E2eeStatus::off;
    emit changed();
}

void E2ee::wake()
{
    _directory.wake();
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
        // The retry lapses if the user or relay has changed, or if encryption was started by other
        // means while it waited.
        if (!client || _relay.lock() != client || _userId != user || _status != E2eeStatus::off)
            return;
        // A QCoro task starts at once and runs on after its handle is dropped; start handles a
        // failed attempt itself, so nobody has to await it.
        auto attempt = start(client, user, true);
    });
}

QCoro::Task<void> E2ee::use(AccountKeys keys, bool publish, LifetimeGuard::Token session, E2eeStatus status)
{
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    // If publishing fails, nothing below has run, and the former keys, sealer and status are
    // untouched.
    if (publish) {
        const PublicKeys &published = keys.publicKeys();
        co_await relay->publishKeys(base64UrlEncode(published.enc()), published.id(), base64UrlEncode(published.sig()));
        ensureCurrent(session);
        co_await _directory.refresh(true);
        ensureCurrent(session);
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

QCoro::Task<void> E2ee::makeNewKeys(LifetimeGuard::Token session)
{
    const QString user = *_userId;
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    AccountKeys keys = AccountKeys::generate();
    const QString recovery = newRecoveryKey();
    // The backup is on the relay before the keys are published, so every published kid has one.
    OrderedJson backup = co_await lockBackupInBackground(keys, recovery);
    ensureCurrent(session);
    co_await relay->saveKeyBackup(std::move(backup));
    ensureCurrent(session);
    // Both keychain items are written before publishing. If the app ends in between on an account
    // without published keys, the next start finds stored keys and no published id, and
    // attemptStart publishes them.
    co_await _keyStore.write(keyItem(user), keys.serialize());
    ensureCurrent(session);
    co_await _keyStore.write(recoveryItem(user), recovery);
    ensureCurrent(session);
    _recoveryKey = recovery;
    co_await use(std::move(keys), true, session, E2eeStatus::showRecoveryKey);
}

QCoro::Task<void> E2ee::startFresh()
{
    const std::shared_ptr<RelayClient> relay = relayOrFail();
    if (!_userId)
        throw ZqFailure(ZqFailure::signInFirst());
    const LifetimeGuard::Token session = _session.token();
    const E2eeStatus before = _status;
    _link.end();
    // C++ does not allow co_await inside a catch block, so the failure is kept and dealt with
    // after it.
    std::exception_ptr failure;
    try {
        co_await makeNewKeys(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The device must not be left showing a recovery key for keys it does not use.
    if (session.alive() && !isAbandoned(failure)) {
        // The link attempt was ended above, so a device that was waiting for one needs a new one.
        // If that fails too, the error is swallowed and the caller gets the first failure.
        if (before == E2eeStatus::needsLink) {
            setStatus(E2eeStatus::needsLink);
            try {
                co_await _link.begin();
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
    const LifetimeGuard::Token session = _session.token();
    const QString user = *_userId;
    std::exception_ptr failure;
    try {
        const std::optional<QJsonObject> backup = co_await relay->keyBackup();
        ensureCurrent(session);
        if (!backup)
            throw ZqFailure(kNoBackup);
        AccountKeys keys = co_await unlockBackupInBackground(*backup, typed);
        ensureCurrent(session);
        co_await accept(std::move(keys), session);
        ensureCurrent(session);
        // Stored only after accept has matched the unlocked keys with the published ones, so a
        // recovery key for outdated keys is not kept.
        co_await _keyStore.write(recoveryItem(user), groupRecoveryKey(typed));
        ensureCurrent(session);
        // Read back instead of taken from typed, so _recoveryKey is set only to what the keychain
        // really holds; a failed read leaves it empty.
        const std::optional<QString> stored = co_await readItem(recoveryItem(user));
        ensureCurrent(session);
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

// Keys from a link or from the backup.

QCoro::Task<void> E2ee::accept(AccountKeys keys, LifetimeGuard::Token session)
{
    const QString user = *_userId;
    // The comparison needs the relay's present state: if another device has published a new set
    // since, keys from an old backup or link have a different id and are refused before anything
    // is stored.
    co_await _directory.refresh(true);
    ensureCurrent(session);
    const std::optional<PublicKeys> published = _directory.current(user);
    if (!published || published->id() != keys.publicKeys().id())
        throw CryptoFailure(kNotCurrentKeys);
    co_await _keyStore.write(keyItem(user), keys.serialize());
    ensureCurrent(session);
    _link.end();
    co_await use(std::move(keys), false, session);
}

QCoro::Task<void> E2ee::approveLink(QString code)
{
    if (!_keys || !ready())
        throw ZqFailure(kNotSetUp);
    // A copy, because stop may reset _keys while the approval is being awaited.
    const AccountKeys keys = *_keys;
    co_await _link.approve(keys, std::move(code));
}

// What the screens ask of the directory.

bool E2ee::isEncryptedWith(const QString &friendId) const
{
    return ready() && _directory.contains(friendId.toUpper());
}

std::optional<QString> E2ee::safetyCodeWith(const QString &friendId) const
{
    const std::optional<PublicKeys> theirs = _directory.current(friendId.toUpper());
    if (!_keys || !theirs)
        return std::nullopt;
    return safetyCode(_keys->publicKeys(), *theirs);
}

// Sealing.

QString E2ee::chargeFor(const std::optional<QString> &surprise)
{
    if (!surprise)
        return QStringLiteral("none");
    // Without an _isSpecial callback, every surprise is charged as spark.
    if (_isSpecial && _isSpecial(*surprise))
        return QStringLiteral("special");
    return QStringLiteral("spark");
}

// Seals for all recipients or for none. The result is null when this device has no ready keys or a
// recipient has no known ones. If the device's own keys are lost during the wait for the
// directory, stillUnlocking is thrown instead, so that a caller cannot take the interruption for a
// plain absence of encryption.
QCoro::Task<std::optional<OrderedJson>> E2ee::sealItem(QString id, QString target, QStringList recipients,
                                                        OrderedJson payload)
{
    if (!_keys || !_userId || !ready())
        co_return std::nullopt;
    const LifetimeGuard::Token session = _session.token();
    for (QString &recipient : recipients)
        recipient = recipient.toUpper();

    QStringList missing;
    for (const QString &recipient : std::as_const(recipients)) {
        if (!_directory.contains(recipient))
            missing.append(recipient);
    }
    if (!missing.isEmpty()) {
        try {
            co_await _directory.refreshFor(missing);
            ensureCurrent(session);
        } catch (const Abandoned &) {
            // Never fall back to the clear form because the session ended meanwhile.
            throw ZqFailure(ZqFailure::stillUnlocking());
        }
        if (!_keys || !_userId || !ready())
            throw ZqFailure(ZqFailure::stillUnlocking());
    }

    QList<PublicKeys> readers;
    for (const QString &recipient : std::as_const(recipients)) {
        const std::optional<PublicKeys> keys = _directory.current(recipient);
        // One reader without keys cancels the envelope for all: with three friends of whom one has
        // none, the result is null and not an envelope for two.
        if (!keys)
            co_return std::nullopt;
        readers.append(*keys);
    }
    // The user's own key set is added as a reader so that the sent item can be opened again by
    // this account.
    readers.append(_keys->publicKeys());
    // The context ties the envelope to this id, sender and target; openEnvelope builds the same
    // three from the received item.
    const Envelope envelope = seal(payload, MessageContext{id, *_userId, target}, *_keys, readers);
    co_return envelope.toJson();
}

std::optional<QStringList> E2ee::circleReaders(const QString &circle) const
{
    // Null means that no reply has listed this circle since the lists were last cleared, while an
    // empty list means it has nobody but the user.
    const auto members = _circleMembers.constFind(circle.toUpper());
    if (members == _circleMembers.cend())
        return std::nullopt;
    QStringList others;
    for (const QString &member : *members) {
        // sealItem appends the user's own keys, so listing the user here would add them twice.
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
    const LifetimeGuard::Token session = _session.token();
    const AccountKeys keys = *_keys;
    std::exception_ptr failure;
    try {
        const QString signerKid = envelopeSigner(envelope);
        const PublicKeys signer = co_await _directory.signer(sender, signerKid);
        ensureCurrent(session);
        if (signer.isNull())
            co_return std::nullopt;
        QJsonObject payload = open(MessageContext{id, sender, target}, envelope, keys, signer);
        // No await lies between the session check and this insert, so a payload from an ended
        // session cannot slip into the cleared cache.
        _opened.insert(cacheKey, payload);
        co_return payload;
    } catch (...) {
        failure = std::current_exception();
    }
    // The destructor ends the session too, so a live token also shows that this object still
    // exists before write uses it.
    if (!isAbandoned(failure) && session.alive())
        write(QStringLiteral("Could not open message ") + id + QStringLiteral(": ") + describeFailure(failure));
    co_return std::nullopt;
}

// Rewrites the item in place, so the caller has to keep it alive across the await. Without an
// envelope object or a target it is left as it came, with no sealed mark.
QCoro::Task<void> E2ee::openMoment(QJsonObject &item, bool direct, QString target)
{
    const QJsonValue envelope = item.value(QStringLiteral("envelope"));
    if (!envelope.isObject() || target.isEmpty())
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    const std::optional<QJsonObject> payload = co_await openEnvelope(
        item.value(QStringLiteral("id")).toString(), envelope.toObject(), target,
        item.value(QStringLiteral("sender")).toString());
    item.insert(QStringLiteral("sealed"), true);
    if (!payload) {
        item.insert(QStringLiteral("locked"), true);
        item.insert(QStringLiteral("gesture"), QStringLiteral("wave"));
        // The lifetime token is asked before _status, as the object may have gone during the
        // await.
        item.insert(QStringLiteral("text"), alive.alive() && _status == E2eeStatus::needsLink ? kLinkLocked : kNotOpened);
        co_return;
    }
    const QJsonValue gesture = payload->value(QStringLiteral("gesture"));
    item.insert(QStringLiteral("gesture"),
                gesture.isString() && !gesture.toString().isEmpty() ? gesture.toString() : QStringLiteral("wave"));
    const QJsonValue text = payload->value(QStringLiteral("text"));
    item.insert(QStringLiteral("text"), text.isString() ? text.toString() : QString());
    // Circle moments end here: tone, surprise and duration are read from the payload for direct
    // ones only.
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
    if (surprise.isString() && alive.alive()) {
        const QString spark = surprise.toString();
        // A surprise that chargeFor rates special, sent with the clear charge spark, is refused
        // even if the sealed charge says spark as well. The text stays; surprise and duration
        // become null.
        accepted = clearCharge == chargeFor(spark)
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
    // A duration of 6 is kept, while 6.5, a missing value or one beyond the int range becomes 4;
    // the bound also keeps the cast from overflowing.
    const bool integral = duration.isDouble() && std::isfinite(seconds) && std::floor(seconds) == seconds
                          && std::fabs(seconds) <= 2147483647.0;
    item.insert(QStringLiteral("duration"), integral ? static_cast<int>(seconds) : 4);
}

QCoro::Task<void> E2ee::openReply(QJsonObject &reply)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // Circles come first, so the member lists are up to date before the history pass below asks
    // circleReaders for them. A circle without a string id or a member array leaves the earlier
    // list as it was.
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
            if (!alive.alive())
                co_return;
            QJsonObject item = items.at(i).toObject();
            // Noted before openMoment, which overwrites fields such as text and gesture in the
            // item.
            _history.note(item, kind, _userId);
            co_await openMoment(item, direct, item.value(targetKey).toString());
            items[i] = item;
        }
        reply.insert(key, items);
    }
    if (!alive.alive())
        co_return;
    if (_history.pending() && ready()) {
        // Runs on unawaited, so the caller gets the opened reply without waiting for the history
        // to be sealed.
        auto pass = _history.seal();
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
    const LifetimeGuard::Token alive = _lifetime.token();
    for (QJsonObject &item : reminders) {
        const QJsonValue envelope = item.value(QStringLiteral("envelope"));
        if (!envelope.isObject())
            continue;
        if (!alive.alive())
            co_return;
        const std::optional<QJsonObject> payload =
            co_await openEnvelope(item.value(QStringLiteral("id")).toString(), envelope.toObject(),
                                  _userId.value_or(QString()), item.value(QStringLiteral("from")).toString());
        // A payload whose text is not a string gives an empty text; only a failed open gives the
        // lock line.
        item.insert(QStringLiteral("text"),
                    payload ? payload->value(QStringLiteral("text")).toString() : kReminderLocked);
    }
}

// The keychain.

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

// A failed removal is ignored: attemptStart compares a leftover item with the published id at the
// next start and, if they still differ, tries to remove it again.
QCoro::Task<void> E2ee::removeItem(QString name)
{
    try {
        co_await _keyStore.remove(name);
    } catch (...) {
    }
}

} // namespace zq
