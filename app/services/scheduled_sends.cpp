/*
 * Holds sparks planned for later and sends them when their time comes. The plans in memory belong
 * to one account, `_loadedFor`, and `_load` swaps them when the state reports another; edits go
 * through `_save`, which writes them under that account's key and signals the change. A periodic
 * `tick` sends the due plans one after another, and because each send is waited for, it must cope
 * with the account changing or the object going away in between.
 */
#include "app/services/scheduled_sends.h"

#include "zq_core/encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zq {

namespace {

// The widest span of time a stored plan may name, as milliseconds either side of the epoch.
constexpr double kMaxEpochMs = 8.64e15;
constexpr double kLeadMs = 60'000;              // a plan lies more than a minute ahead
constexpr double kHorizonMs = 31'622'400'000.0; // and at most 366 days ahead
constexpr double kLateSeconds = 86'400;         // sent up to a day late, dropped after

// `tick` and `forFriend` go through the list in its stored order, so it is sorted after loading
// and after each addition. Plans with equal times keep the order they were added in.
void sortByTime(QList<ScheduledSend> &items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const ScheduledSend &a, const ScheduledSend &b) { return a.at < b.at; });
}

} // namespace

OrderedJson ScheduledSend::toJson() const
{
    return OrderedJson::object({{QStringLiteral("id"), id},
                                {QStringLiteral("friend"), friendId},
                                {QStringLiteral("spark"), spark},
                                {QStringLiteral("text"), text},
                                {QStringLiteral("at"), at.toMSecsSinceEpoch()}});
}

// Returns none for a bad entry instead of throwing, so that `_load` can skip it and keep the
// others. Id, friend, spark and time are required; a missing text becomes an empty one.
std::optional<ScheduledSend> ScheduledSend::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue friendId = object.value(QStringLiteral("friend"));
    const QJsonValue spark = object.value(QStringLiteral("spark"));
    const QJsonValue at = object.value(QStringLiteral("at"));
    if (!id.isString() || !friendId.isString() || !spark.isString() || !at.isDouble())
        return std::nullopt;
    // An "at" no date-time can hold is one bad entry like any other, not a reason to lose the list.
    const double ms = std::trunc(at.toDouble());
    if (!std::isfinite(ms) || std::fabs(ms) > kMaxEpochMs)
        return std::nullopt;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
    if (!when.isValid())
        return std::nullopt;
    const QJsonValue text = object.value(QStringLiteral("text"));
    return ScheduledSend{id.toString(), friendId.toString(), spark.toString(), text.isString() ? text.toString() : QString(),
                         when};
}

ScheduledSends::ScheduledSends(Prefs &prefs, CentralState &state, Clock &clock, Timers &timers, QObject *parent)
    : QObject(parent), _prefs(prefs), _state(state), _clock(clock), _timers(timers)
{
    _load();
    _listener = _state.addListener([this] { _load(); });
    _timer = _timers.periodic(kTickSeconds, [this] { tick(); });
}

ScheduledSends::~ScheduledSends()
{
    dispose();
}

QString ScheduledSends::prefsKey(const QString &accountId)
{
    return QStringLiteral("zq.scheduled.") + escapeKeyPart(accountId);
}

void ScheduledSends::_load()
{
    const std::optional<QString> account = _state.accountId();
    // The listener runs on every state change, so this skips the reading and the signal while the
    // account stays the same.
    if (account == _loadedFor)
        return;
    _loadedFor = account;
    // Cleared even when nobody is signed in, so one account's plans never stay in memory for the
    // next.
    _items.clear();
    if (account) {
        const QString stored = _prefs.value(prefsKey(*account), QStringLiteral("[]")).toString();
        const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
        if (document.isArray()) {
            for (const QJsonValue &entry : document.array()) {
                if (std::optional<ScheduledSend> plan = ScheduledSend::fromJson(entry))
                    _items.append(std::move(*plan));
            }
            sortByTime(_items);
        }
    }
    emit changed();
}

void ScheduledSends::_save()
{
    if (!_loadedFor)
        return;
    OrderedJson list = OrderedJson::array();
    for (const ScheduledSend &plan : std::as_const(_items))
        list.append(plan.toJson());
    // The key comes from `_loadedFor` and not from the state's current account: if that has just
    // changed and `_load` has not run yet, the plans still go to their owner.
    _prefs.setValue(prefsKey(*_loadedFor), list.toJsonString());
    emit changed();
}

void ScheduledSends::_removePlan(const QString &id)
{
    _items.removeIf([&id](const ScheduledSend &plan) { return plan.id == id; });
    _save();
}

// Removes one plan from an account that is no longer loaded. `_items` then belongs to someone
// else, so the stored text is read, filtered and written back directly. Entries that cannot be
// read are left out of the new text.
void ScheduledSends::_dropStored(const QString &account, const QString &id)
{
    const QJsonDocument document = QJsonDocument::fromJson(_prefs.value(prefsKey(account)).toString().toUtf8());
    if (!document.isArray())
        return;
    OrderedJson list = OrderedJson::array();
    for (const QJsonValue &entry : document.array()) {
        const std::optional<ScheduledSend> plan = ScheduledSend::fromJson(entry);
        if (plan && plan->id != id)
            list.append(plan->toJson());
    }
    _prefs.setValue(prefsKey(account), list.toJsonString());
}

// Gives none on success, otherwise the message for the user. Nothing is waited for inside, so the
// plan is stored by the time the call returns.
QCoro::Task<std::optional<QString>> ScheduledSends::add(Profile friendProfile, QString sparkId, QString text, QDateTime at)
{
    if (!_loadedFor)
        co_return QStringLiteral("Sign in first.");
    const double now = _clock.now();
    const double atMs = at.isValid() ? static_cast<double>(at.toMSecsSinceEpoch()) : 0.0;
    // An invalid time counts as 0 and is refused here with the past ones. With the clock at 1000
    // s, 1,060,000 ms is still refused and 1,060,001 ms is accepted.
    if (atMs <= now * 1000.0 + kLeadMs)
        co_return QStringLiteral("Choose a time in the future.");
    if (atMs > now * 1000.0 + kHorizonMs)
        co_return QStringLiteral("Choose a time within a year.");
    if (_items.size() >= kMaxPlans)
        co_return QStringLiteral("You can plan up to 20 sparks. Remove one first.");

    const auto micros = static_cast<qint64>(std::floor(now * 1'000'000.0));
    // The counter keeps ids apart when two plans are added within the same microsecond. The time
    // is rebuilt from its milliseconds, the same way `fromJson` does it, so the plan is the same
    // before and after a reload.
    ScheduledSend plan{QString::number(micros) + QLatin1Char('-') + QString::number(_counter++), friendProfile.id(),
                       sparkId, text.trimmed(), QDateTime::fromMSecsSinceEpoch(at.toMSecsSinceEpoch())};
    _items.append(std::move(plan));
    sortByTime(_items);
    _save();
    co_return std::nullopt;
}

QCoro::Task<void> ScheduledSends::remove(QString id)
{
    _removePlan(id);
    co_return;
}

QList<ScheduledSend> ScheduledSends::forFriend(const QString &friendId) const
{
    QList<ScheduledSend> plans;
    for (const ScheduledSend &plan : _items) {
        if (plan.friendId == friendId)
            plans.append(plan);
    }
    return plans;
}

void ScheduledSends::clearNotice()
{
    _notice.reset();
    emit changed();
}

QCoro::Task<void> ScheduledSends::tick()
{
    // `_ticking` stops a timer firing during a slow send from starting a second round, which would
    // send the same plan twice.
    if (_ticking || !_loadedFor || !_state.ready() || _state.busy())
        co_return;
    const double now = _clock.now();
    // Copied out because `_removePlan` changes `_items` while the loop below runs.
    QList<ScheduledSend> due;
    for (const ScheduledSend &plan : std::as_const(_items)) {
        if (static_cast<double>(plan.at.toMSecsSinceEpoch()) <= now * 1000.0)
            due.append(plan);
    }
    if (due.isEmpty())
        co_return;

    _ticking = true;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Lowers the flag on every way out, including the early returns and exceptions. The token is
    // checked first because the object may have been destroyed while a send was waited for.
    struct Clear {
        ScheduledSends *self;
        LifetimeGuard::Token alive;
        ~Clear()
        {
            if (alive.alive())
                self->_ticking = false;
        }
    } clear{this, alive};
    // Copied before the first wait, as `_loadedFor` may name another account afterwards.
    const QString account = *_loadedFor;

    for (const ScheduledSend &plan : std::as_const(due)) {
        std::optional<Profile> friendProfile;
        for (const Profile &candidate : _state.friends()) {
            if (candidate.id() == plan.friendId) {
                friendProfile = candidate;
                break;
            }
        }
        const std::optional<Spark> spark = _state.catalogue().spark(plan.spark);
        const std::optional<Gesture> wave = _state.catalogue().gesture(QStringLiteral("wave"));
        // A plan whose friend or spark is no longer known, or that has no "wave" to carry it, is
        // dropped without a notice.
        if (!friendProfile || !spark || !wave) {
            _removePlan(plan.id);
            continue;
        }
        const double late = now - static_cast<double>(plan.at.toMSecsSinceEpoch()) / 1000.0;
        // A plan for 1,000,000 s is still sent when the round starts at 1,086,400 s, exactly a day
        // late, and dropped from the next second on.
        if (late > kLateSeconds) {
            // Set before `_removePlan`, whose save emits `changed()`, so listeners see the notice
            // and the shorter list together.
            _notice = QStringLiteral("A spark for ") + _state.displayName(*friendProfile) +
                      QStringLiteral(" was planned for a time this computer was off, so it was not sent.");
            _removePlan(plan.id);
            continue;
        }
        bool sent = false;
        try {
            sent = co_await _state.send(*friendProfile, *wave, plan.text, spark);
        } catch (const std::exception &) {
            sent = false; // kept for the next tick, like any failed send
        }
        // A failed send ends the whole round: this plan and the later ones stay in the list for
        // the next tick.
        if (!alive.alive() || !sent)
            co_return;
        if (_loadedFor != account) {
            // Signed out or switched accounts during the send: the rest waits for that account's
            // next tick, but what went out must not go out again.
            _dropStored(account, plan.id);
            co_return;
        }
        _removePlan(plan.id);
    }
}

void ScheduledSends::dispose()
{
    _timers.cancel(_timer);
    _timer = 0;
    // Without this, a later state change would call `_load` on a destroyed object. Zeroing the id
    // makes a second `dispose`, such as the destructor's, skip the removal.
    if (_listener) {
        _state.removeListener(_listener);
        _listener = 0;
    }
}

} // namespace zq
