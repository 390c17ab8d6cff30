// The moment engine of AppState: folding snapshots, missed moments, the spark queue, sending and
// the lookups the screens use.

#include "app/state/app_state.h"

#include "zq_api/zq_failure.h"
#include "zq_core/text.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zq {

namespace {

const QString kPreviewRefused = QStringLiteral("Turn off Work mode or allow sparks in Settings to preview one.");

QString randomUuid()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    bytes[6] = static_cast<char>((static_cast<quint8>(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((static_cast<quint8>(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20, 12);
}

} // namespace

QString AppState::newId()
{
    return randomUuid().toUpper();
}

QString AppState::_uuid()
{
    return randomUuid().toLower();
}

bool AppState::_same(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a && b && a->toUpper() == b->toUpper();
}

bool AppState::_sparksOk() const
{
    return !sparksAllowed || sparksAllowed();
}

QList<Profile> AppState::_people() const
{
    if (!_snapshot)
        return {};
    return _snapshot->connections + _snapshot->groupPeople;
}

std::optional<Profile> AppState::_sender(const QString &id) const
{
    const QList<Profile> people = _people();
    for (auto it = people.crbegin(); it != people.crend(); ++it) {
        if (_same(it->id(), id))
            return *it;
    }
    return std::nullopt;
}

// ---- folding ---------------------------------------------------------------------------------

void AppState::_remember(const Snapshot &snapshot, bool later)
{
    const QString ownId = snapshot.profile.id();
    const double lastSeen = readLastSeen ? readLastSeen(ownId) : 0.0;
    double newest = lastSeen;
    const QList<Profile> people = snapshot.connections + snapshot.groupPeople;
    const bool paused = snapshot.profile.paused();
    const bool first = !later || _firstSync;

    auto senderOf = [&people](const QString &id) -> std::optional<Profile> {
        for (auto it = people.crbegin(); it != people.crend(); ++it) {
            if (_same(it->id(), id))
                return *it;
        }
        return std::nullopt;
    };

    // Circle moments are never folded: only the direct ones arrive.
    for (const Moment &moment : snapshot.moments) {
        const bool incoming = _same(moment.recipient(), ownId) && !_same(moment.sender(), ownId);
        const double date = moment.date();
        if (incoming && date > newest)
            newest = date;
        const QString id = moment.id();
        if (!_seen.contains(id) && incoming && first && lastSeen > 0 && date > lastSeen && !paused)
            _missed[moment.sender().toUpper()].append(moment);
        if (_seen.contains(id) || first) {
            _seen.insert(id);
            continue;
        }
        _seen.insert(id);
        if (!incoming)
            continue;
        const std::optional<Profile> sender = senderOf(moment.sender());
        if (sender && !paused && onArrival)
            onArrival(moment, *sender);
        if (const std::optional<QString> surprise = moment.surprise()) {
            const std::optional<Spark> spark = _catalogue.spark(*surprise);
            if (spark && sender && !paused && _sparksOk())
                _shows.append(SparkShow{*spark, moment.text(), *sender, moment.tone() == QLatin1String("partner")});
        }
    }
    _firstSync = false;
    for (QList<Moment> &list : _missed)
        std::stable_sort(list.begin(), list.end(), [](const Moment &a, const Moment &b) { return a.date() < b.date(); });

    if ((newest > lastSeen || lastSeen == 0) && writeLastSeen) {
        const double now = std::round(_clock.now() * 1000.0) / 1000.0;
        writeLastSeen(ownId, newest > 0 ? newest : now);
    }
}

// ---- missed moments and the spark queue ------------------------------------------------------

QCoro::Task<void> AppState::playMissed(QString friendId)
{
    const QList<Moment> moments = _missed.take(friendId.toUpper());
    if (moments.isEmpty())
        co_return;
    _notify();
    if (!_snapshot)
        co_return;
    const std::optional<Profile> sender = _sender(friendId);
    if (!sender)
        co_return;
    const std::weak_ptr<int> life = _life;
    const int generation = _generation;
    for (qsizetype i = 0; i < moments.size(); ++i) {
        if (i > 0) {
            co_await _sleep(7);
            // A sign-out during the gap ends the replay: the rest belonged to that account.
            if (life.expired() || generation != _generation)
                co_return;
        }
        const Moment &moment = moments.at(i);
        if (onArrival)
            onArrival(moment, *sender);
        if (const std::optional<QString> surprise = moment.surprise()) {
            const std::optional<Spark> spark = _catalogue.spark(*surprise);
            if (spark && _sparksOk()) {
                _shows.append(SparkShow{*spark, moment.text(), *sender, moment.tone() == QLatin1String("partner")});
                _notify();
            }
        }
    }
}

void AppState::preview(const Spark &spark, const Profile &profile, const QString &text)
{
    if (_sparksOk())
        _shows.append(SparkShow{spark, text, profile, isPartner(profile)});
    else
        _error = kPreviewRefused;
    _notify();
}

void AppState::finishShow()
{
    if (_shows.isEmpty())
        return;
    _shows.removeFirst();
    _notify();
}

std::optional<AppState::SparkShow> AppState::showing() const
{
    if (_shows.isEmpty())
        return std::nullopt;
    return _shows.first();
}

// ---- sending ---------------------------------------------------------------------------------

QCoro::Task<bool> AppState::send(Profile friendProfile, Gesture gesture, QString text, std::optional<Spark> spark)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (_busy || !relay)
        co_return false;
    const std::weak_ptr<int> life = _life;
    _busy = true;
    _error.reset();
    _notice.reset();
    _notify();

    const QString trimmed = text.trimmed();
    const QString message = graphemeCut(trimmed.isEmpty() ? gesture.message : trimmed, 120);
    std::exception_ptr failure;
    try {
        const QString tone = isPartner(friendProfile) ? QStringLiteral("partner") : QStringLiteral("friendly");
        std::optional<QString> surprise;
        if (spark)
            surprise = spark->id;
        co_await relay->send(gesture.id, newId(), friendProfile.id(), message, tone, surprise);
    } catch (...) {
        failure = std::current_exception();
    }
    if (life.expired())
        co_return false;
    _busy = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ZqFailure &zq) {
            _error = zq.message();
        } catch (...) {
            _error = ZqFailure::unreadable();
        }
        _notify();
        co_return false;
    }
    _notice = QStringLiteral("Sent to ") + displayName(friendProfile) + u'.';
    if (onSent)
        onSent(friendProfile, gesture, trimmed);
    _notify();
    co_return true;
}

QCoro::Task<void> AppState::sendPlain(QString friendId, QString text)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        throw ZqFailure(QStringLiteral("Sign in first."));
    // The assistant's limit is in UTF-16 units; a surrogate pair is never split.
    const QString cut = utf16Cut(text, 120);
    const std::optional<QString> surprise;
    co_await relay->send(QStringLiteral("wave"), newId(), friendId, cut, QStringLiteral("friendly"), surprise);
}

// ---- lookups ---------------------------------------------------------------------------------

QList<Moment> AppState::conversation(const Profile &friendProfile) const
{
    if (!_snapshot)
        return {};
    const QString ownId = _snapshot->profile.id();
    const QString friendId = friendProfile.id();
    QList<Moment> moments;
    for (const Moment &moment : _snapshot->moments) {
        if (moment.circleId())
            continue;
        if ((_same(moment.sender(), friendId) && _same(moment.recipient(), ownId)) ||
            (_same(moment.sender(), ownId) && _same(moment.recipient(), friendId)))
            moments.append(moment);
    }
    std::stable_sort(moments.begin(), moments.end(), [](const Moment &a, const Moment &b) { return a.date() < b.date(); });
    return moments;
}

QString AppState::displayName(const Profile &profile) const
{
    if (_snapshot) {
        const QString id = profile.id();
        const auto exact = _snapshot->nicknames.constFind(id);
        if (exact != _snapshot->nicknames.constEnd())
            return exact.value();
        const auto upper = _snapshot->nicknames.constFind(id.toUpper());
        if (upper != _snapshot->nicknames.constEnd())
            return upper.value();
    }
    return profile.name();
}

std::optional<Profile> AppState::personById(const QString &id) const
{
    if (!_snapshot)
        return std::nullopt;
    if (_same(_snapshot->profile.id(), id))
        return _snapshot->profile;
    for (const Profile &person : _people()) {
        if (_same(person.id(), id))
            return person;
    }
    return std::nullopt;
}

QList<Gesture> AppState::gesturesFor(const Profile &friendProfile) const
{
    return _catalogue.gesturesFor(isPartner(friendProfile));
}

QList<Profile> AppState::friends() const
{
    if (!_snapshot)
        return {};
    struct Entry {
        bool pinned;
        QString key;
        Profile profile;
    };
    QList<Entry> entries;
    for (const Profile &person : _snapshot->connections)
        entries.append(Entry{_snapshot->preference(person.id()).pinned, displayName(person).toLower(), person});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.key < b.key;
    });
    QList<Profile> sorted;
    for (const Entry &entry : entries)
        sorted.append(entry.profile);
    return sorted;
}

bool AppState::isPartner(const Profile &friendProfile) const
{
    return _snapshot && _snapshot->preference(friendProfile.id()).partner;
}

void AppState::select(const QString &friendId)
{
    _selectedFriendId = friendId;
    _selectedCircleId.reset();
    _notice.reset();
    _error.reset();
    _notify();
}

void AppState::selectCircle(const QString &circleId)
{
    _selectedCircleId = circleId;
    _selectedFriendId.reset();
    _notice.reset();
    _error.reset();
    _notify();
}

std::optional<Profile> AppState::selected() const
{
    if (!_selectedFriendId)
        return std::nullopt;
    for (const Profile &person : friends()) {
        if (_same(person.id(), _selectedFriendId))
            return person;
    }
    return std::nullopt;
}

} // namespace zq
