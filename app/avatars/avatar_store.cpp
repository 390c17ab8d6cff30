/*
 * Keeps the relay's avatar index and the picture bytes that views have asked for, and emits
 * changed when either is updated. _load replaces the index and drops outdated pictures;
 * providerFor answers from the cache or starts _fetch, and the view asks again after changed.
 * upload and removeMine share the busy flag and error text through _begin and _finish, then reload
 * the index. Coroutines take lifetime tokens before they wait and check them afterwards, since the
 * store may have been stopped or destroyed meanwhile.
 */
#include "app/avatars/avatar_store.h"

#include "app/avatars/remote_picture_cache.h"
#include "zq_api/failure.h"
#include "zq_api/relay_client.h"

#include <utility>

namespace zq {

namespace {

// A static, because the stores hold their timers by reference and need an object that outlasts the
// constructor call.
Timers &eventLoopTimers()
{
    static QtTimers timers;
    return timers;
}

const QString kMain = QStringLiteral("main");

} // namespace

AvatarStore::AvatarStore(RelayGetter relay, QObject *parent) : AvatarStore(std::move(relay), eventLoopTimers(), parent)
{
}

AvatarStore::AvatarStore(RelayGetter relay, Timers &timers, QObject *parent)
    : QObject(parent)
    , _relay(std::move(relay))
    , _timers(timers)
{
}

AvatarStore::~AvatarStore()
{
    // Ends the tokens before the members go, so a coroutine that resumes later sees it and leaves
    // without touching them.
    _lifetime.end();
    _cancelTimer();
}

QString AvatarStore::keyOf(const QString &userId, const QString &pose, const QString &hash)
{
    // The code is upper-cased so that "ab1" and "AB1" share one entry: "ab1", "main", "h9" give
    // "AB1/main/h9".
    return userId.toUpper() + u'/' + pose + u'/' + hash;
}

void AvatarStore::_cancelTimer()
{
    if (_timer)
        _timers.cancel(_timer);
    // Zero stands for no timer, which makes repeated calls harmless.
    _timer = 0;
}

void AvatarStore::start()
{
    ++_starts;
    // A second start replaces the timer, so two never run side by side.
    _cancelTimer();
    _load();
    _timer = _timers.periodic(refreshPeriod, [this] { _load(); });
}

void AvatarStore::stop()
{
    ++_stops;
    _cancelTimer();
    // Replies of requests started before now are dropped.
    _period.renew();
    _index.clear();
    _pictures.clear();
    // Fetches dropped by the new period leave their keys behind, so the set is cleared here;
    // otherwise those pictures could not be asked for again after a restart.
    _fetching.clear();
    emit changed();
}

void AvatarStore::dispose()
{
    _cancelTimer();
    disconnect(this, &AvatarStore::changed, nullptr, nullptr);
}

QCoro::Task<void> AvatarStore::refresh()
{
    ++_refreshes;
    co_await _load();
}

QCoro::Task<void> AvatarStore::_load()
{
    const std::shared_ptr<RelayClient> relay = _relay ? _relay() : nullptr;
    if (!relay)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    const LifetimeGuard::Token period = _period.token();
    // Numbers the loads by start. If load 2 answers before load 1, _loadApplied is 2 and load 1 is
    // dropped because 1 < 2.
    const quint64 started = ++_loadsStarted;
    Index fresh;
    try {
        const QMap<QString, QMap<QString, QString>> reply = co_await relay->avatarIndex();
        for (auto it = reply.begin(); it != reply.end(); ++it)
            fresh.insert(it.key().toUpper(), it.value());
    } catch (...) {
        // A failed refresh keeps the old index and pictures; they stay in use until a later load
        // succeeds.
        co_return;
    }
    // Refreshes overlap (a timer's and an upload's): one started earlier that answers later would
    // bring back a replaced or removed picture.
    if (!alive.alive() || !period.alive() || started < _loadApplied)
        co_return;
    _loadApplied = started;
    _index = std::move(fresh);
    QSet<QString> listed;
    for (auto user = _index.begin(); user != _index.end(); ++user)
        for (auto pose = user->begin(); pose != user->end(); ++pose)
            listed.insert(keyOf(user.key(), pose.key(), pose.value()));
    // Keys contain the hash, so a replaced picture's old version is no longer listed and goes,
    // while unchanged pictures stay without a new fetch.
    for (auto it = _pictures.begin(); it != _pictures.end();) {
        if (listed.contains(it.key()))
            ++it;
        else
            it = _pictures.erase(it);
    }
    emit changed();
}

std::optional<QImage> AvatarStore::providerFor(const QString &userId, const QString &pose, QSize shown)
{
    const QString code = userId.toUpper();
    const auto entry = _index.constFind(code);
    if (entry == _index.constEnd())
        return std::nullopt;
    QString used = pose;
    auto hash = entry->constFind(pose);
    if (hash == entry->constEnd() && pose != kMain) {
        // The key is built from the pose really used, so a request for an unlisted "wave" and one
        // for "main" share the same cached bytes and the same fetch.
        used = kMain;
        hash = entry->constFind(kMain);
    }
    if (hash == entry->constEnd())
        return std::nullopt;
    const QString key = keyOf(code, used, *hash);
    const auto bytes = _pictures.constFind(key);
    if (bytes != _pictures.constEnd())
        return RemotePictureCache::decoded(key, *bytes, shown);
    if (!_fetching.contains(key)) {
        // Marked before the call, because the coroutine runs at once up to its first wait. Without
        // a relay it finishes right there and removes the key; a later insert would leave it
        // stuck.
        _fetching.insert(key);
        _fetch(code, used, key);
    }
    return std::nullopt;
}

// Takes its strings by value, since the caller's references may be gone when the reply arrives.
QCoro::Task<void> AvatarStore::_fetch(QString userCode, QString pose, QString key)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    const LifetimeGuard::Token period = _period.token();
    const std::shared_ptr<RelayClient> relay = _relay ? _relay() : nullptr;
    std::optional<QByteArray> bytes;
    if (relay) {
        try {
            bytes = co_await relay->fetchAvatar(userCode, pose);
        } catch (const ZqFailure &) {
            // A refused fetch ends like an empty answer: the key is released without a
            // notification, and the next providerFor tries again.
            bytes.reset();
        } catch (...) {
            if (alive.alive() && period.alive())
                _fetching.remove(key);
            throw;
        }
    }
    if (!alive.alive() || !period.alive())
        co_return;
    _fetching.remove(key);
    if (bytes) {
        _pictures.insert(key, *bytes);
        emit changed();
    }
}

bool AvatarStore::hasMain(const QString &userId) const
{
    const auto entry = _index.constFind(userId.toUpper());
    return entry != _index.constEnd() && entry->contains(kMain);
}

QCoro::Task<QMap<QString, QByteArray>> AvatarStore::picturesOf(QString userId)
{
    const std::shared_ptr<RelayClient> relay = _relay ? _relay() : nullptr;
    // A copy, because a refresh may replace _index while the loop waits for a picture.
    const QMap<QString, QString> entry = _index.value(userId.toUpper());
    QMap<QString, QByteArray> found;
    if (!relay)
        co_return found;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        try {
            const std::optional<QByteArray> bytes = co_await relay->fetchAvatar(userId.toUpper(), it.key());
            // Poses that are absent or refused are left out, so the result can hold fewer pictures
            // than the index lists.
            if (bytes)
                found.insert(it.key(), *bytes);
        } catch (const ZqFailure &) {
        }
    }
    co_return found;
}

bool AvatarStore::_begin()
{
    _busy = true;
    // Clears the last failure, which _finish would otherwise take for one of the new operation.
    _error.reset();
    emit changed();
    return true;
}

bool AvatarStore::_finish(std::optional<QString> failure)
{
    _busy = false;
    if (failure)
        _error = std::move(failure);
    emit changed();
    return !_error;
}

QCoro::Task<bool> AvatarStore::upload(QMap<QString, QByteArray> poses)
{
    const std::shared_ptr<RelayClient> relay = _relay ? _relay() : nullptr;
    // Signed out or already busy: returns false without a notification and leaves the error text
    // as it was.
    if (!relay || _busy)
        co_return false;
    const LifetimeGuard::Token alive = _lifetime.token();
    _begin();
    QStringList order;
    // The map is sorted by name, so "main" has to be pulled forward: happy, main, wave are sent as
    // main, happy, wave.
    if (poses.contains(kMain))
        order.append(kMain);
    for (auto it = poses.begin(); it != poses.end(); ++it)
        if (it.key() != kMain)
            order.append(it.key());
    std::optional<QString> failure;
    try {
        for (const QString &pose : std::as_const(order)) {
            const QByteArray bytes = poses.value(pose);
            // Poses without bytes are skipped and do not count as a failure.
            if (bytes.isEmpty())
                continue;
            co_await relay->putAvatar(pose, bytes);
        }
    } catch (const ZqFailure &refused) {
        // The first refusal ends the loop; poses sent before it remain on the relay.
        failure = refused.message();
    } catch (...) {
        // Other exceptions go on to the caller, but busy is ended first so that later uploads are
        // not blocked.
        if (alive.alive())
            _finish(std::nullopt);
        throw;
    }
    if (!alive.alive())
        co_return false;
    if (!failure) {
        // Reloads while still busy, so the index is refreshed before the operation ends. _load
        // swallows its own failures, so the upload still counts as done if only the reload fails.
        co_await _load();
        if (!alive.alive())
            co_return false;
    }
    co_return _finish(failure);
}

QCoro::Task<bool> AvatarStore::removeMine()
{
    const std::shared_ptr<RelayClient> relay = _relay ? _relay() : nullptr;
    if (!relay || _busy)
        co_return false;
    const LifetimeGuard::Token alive = _lifetime.token();
    _begin();
    std::optional<QString> failure;
    try {
        co_await relay->deleteAvatar();
    } catch (const ZqFailure &refused) {
        failure = refused.message();
    } catch (...) {
        if (alive.alive())
            _finish(std::nullopt);
        throw;
    }
    // The store may have been destroyed during the wait, in which case even _finish must not be
    // called.
    if (!alive.alive())
        co_return false;
    if (!failure) {
        co_await _load();
        if (!alive.alive())
            co_return false;
    }
    co_return _finish(failure);
}

} // namespace zq
