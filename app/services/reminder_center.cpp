/*
 * Keeps reminders moving from waiting to due to answered. Own ones come from the preferences or a
 * typed command, friends' ones from a fetch that replaces the previous list; `_schedule` moves
 * whatever has come due into `_due` and arms one timer for the next. Done and Snooze take entries
 * out of `_due`, and the ids of answered friends' reminders are remembered so that later fetches
 * skip them. Code that resumes after a wait checks that the object still exists before touching
 * members.
 */
#include "app/services/reminder_center.h"

#include "zq_core/reminder_grammar.h"
#include "zq_motion/motion_budget.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace zq {

namespace {

// Bound on either side of the epoch for a stored time, checked before the number is cast to an
// integer, since casting a double that does not fit is undefined.
constexpr double kMaxEpochMs = 8.64e15;

// The string form of a stored value; a missing one reads "null".
QString stringForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

// Rounds down to the millisecond: 12.3456 s gives 12345.
qint64 wholeMs(double epochSeconds)
{
    return static_cast<qint64>(std::floor(epochSeconds * 1000.0));
}

// Removes the first entry equal to `reminder`; true when there was one.
bool removeFirst(QList<Reminder> &list, const Reminder &reminder)
{
    // Equality covers all the fields, sender included, so an own reminder never matches a friend's
    // with the same id.
    const qsizetype index = list.indexOf(reminder);
    if (index < 0)
        return false;
    list.removeAt(index);
    return true;
}

} // namespace

OrderedJson Reminder::toJson() const
{
    return OrderedJson::object({{QStringLiteral("id"), id},
                                {QStringLiteral("at"), at.toMSecsSinceEpoch()},
                                {QStringLiteral("text"), text}});
}

Reminder Reminder::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        throw std::invalid_argument("a stored reminder is not an object");
    const QJsonObject object = json.toObject();
    const QJsonValue at = object.value(QStringLiteral("at"));
    if (!at.isDouble())
        throw std::invalid_argument("a stored reminder has no time");
    // A fraction of a millisecond is cut off toward zero, so 1500.9 is read as 1500.
    const double ms = std::trunc(at.toDouble());
    if (!std::isfinite(ms) || std::fabs(ms) > kMaxEpochMs)
        throw std::invalid_argument("a stored reminder's time is out of range");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
    if (!when.isValid())
        throw std::invalid_argument("a stored reminder's time is out of range");
    // A stored id or text that is not a string is converted instead of refused: an id of 12
    // becomes "12". The sender is none because only own reminders are stored.
    return Reminder{stringForm(object.value(QStringLiteral("id"))), when, stringForm(object.value(QStringLiteral("text"))),
                    std::nullopt};
}

QString reminderHeading(const Reminder &reminder, const std::optional<QString> &senderName)
{
    if (reminder.isOwn())
        return QStringLiteral("Reminder");
    if (senderName)
        return QStringLiteral("Reminder from ") + *senderName;
    return QStringLiteral("Reminder from someone");
}

ReminderCenter::ReminderCenter(Prefs &prefs, CentralState &state, Clock &clock, Timers &timers, QObject *parent)
    : QObject(parent), _prefs(prefs), _state(state), _clock(clock), _timers(timers)
{
    wakeMotion = [] { MotionBudget::instance().wake(); };
}

ReminderCenter::~ReminderCenter()
{
    dispose();
}

void ReminderCenter::start()
{
    try {
        if (_prefs.contains(remindersKey())) {
            _mine.clear();
            const QJsonDocument document = QJsonDocument::fromJson(_prefs.value(remindersKey()).toString().toUtf8());
            if (!document.isArray())
                throw std::invalid_argument("stored reminders are not a list");
            // Entries gather in a separate list, so one that throws midway leaves `_mine` empty
            // and not half filled.
            QList<Reminder> loaded;
            for (const QJsonValue &entry : document.array())
                loaded.append(Reminder::fromJson(entry));
            _mine = loaded;
        }
        for (const QString &id : _prefs.value(doneKey()).toStringList()) {
            if (!_doneSet.contains(id)) {
                _doneSet.insert(id);
                _doneIds.append(id);
            }
        }
    } catch (const std::exception &) {
        // Unreadable preferences: start with what was read before.
    }
    _listener = _state.addListener([this] { _onState(); });
    _pollTimer = _timers.periodic(kPollSeconds, [this] { refresh(); });
    // The fetch may finish much later, so `_schedule` is also called directly: own reminders must
    // not wait for the relay.
    refresh();
    _schedule();
}

void ReminderCenter::_onState()
{
    _forgetFriendsWhenSignedOut();
    // The state signals many kinds of change; a different moment count is what prompts a fetch
    // here, which keeps other changes from causing one each. The periodic poll covers the rest.
    const int count = _state.momentCount();
    if (count != _lastMomentCount) {
        _lastMomentCount = count;
        refresh();
    }
}

void ReminderCenter::_forgetFriendsWhenSignedOut()
{
    // Friends' reminders belong to the account that fetched them: once it is gone, the ones not yet
    // due must not fall due for nobody, or for the next account.
    if (_state.ready() || _fromFriends.isEmpty() || _disposed)
        return;
    _fromFriends.clear();
    // The armed timer may belong to a reminder just dropped, so it is set anew from what remains.
    _schedule();
}

QCoro::Task<void> ReminderCenter::refresh()
{
    if (_disposed)
        co_return;
    if (!_state.ready()) {
        _forgetFriendsWhenSignedOut();
        co_return;
    }
    // Both are taken before the wait, to be compared afterwards: the token tells whether this
    // object still exists, the account whether the answer still belongs to the user signed in.
    const LifetimeGuard::Token alive = _lifetime.token();
    const std::optional<QString> account = _state.accountId();
    QList<FriendReminder> fetched;
    try {
        fetched = co_await _state.friendReminders();
    } catch (const std::exception &) {
        fetched.clear(); // a failed fetch is an empty one
    }
    if (!alive.alive() || _disposed)
        co_return;
    if (!_state.ready() || _state.accountId() != account) {
        // The account signed out or changed while the list was on its way; it is not this one's.
        _forgetFriendsWhenSignedOut();
        co_return;
    }
    // Emptied right before appending, so overlapping refreshes leave no duplicates.
    _fromFriends.clear();
    for (const FriendReminder &item : std::as_const(fetched)) {
        if (_doneSet.contains(item.id))
            continue;
        // A friend's reminder that is due but unanswered can still be in the fetched list. Without
        // this check by id it would fall due again and show a second card.
        const bool alreadyDue =
            std::any_of(_due.cbegin(), _due.cend(), [&item](const Reminder &due) { return due.id == item.id; });
        if (alreadyDue)
            continue;
        _fromFriends.append(Reminder{item.id, item.at, item.text, item.from});
    }
    _schedule();
}

QList<Reminder> ReminderCenter::upcoming() const
{
    QList<Reminder> all = _mine;
    all.append(_fromFriends);
    // The sort is stable and own reminders come first in the joined list, so at equal times an own
    // one precedes a friend's.
    std::stable_sort(all.begin(), all.end(), [](const Reminder &a, const Reminder &b) { return a.at < b.at; });
    return all;
}

// Moves due reminders over and arms the timer for the earliest one left. It runs after every
// change to the waiting lists and whenever its own timer fires, so at most one due timer is
// pending.
void ReminderCenter::_schedule()
{
    if (_disposed)
        return;
    _timers.cancel(_dueTimer);
    _dueTimer = 0;
    const double nowMs = _clock.now() * 1000.0;

    bool fell = false;
    // `upcoming()` returns a copy, which lets the loop remove entries from both lists while it
    // walks.
    for (const Reminder &reminder : upcoming()) {
        if (static_cast<double>(reminder.at.toMSecsSinceEpoch()) > nowMs)
            continue;
        if (!removeFirst(_mine, reminder))
            removeFirst(_fromFriends, reminder);
        _due.append(reminder);
        fell = true;
        if (onDue)
            onDue(reminder);
    }
    if (fell) {
        if (wakeMotion)
            wakeMotion();
        _save();
    }

    const QList<Reminder> next = upcoming();
    if (!next.isEmpty()) {
        const double untilDue = (static_cast<double>(next.first().at.toMSecsSinceEpoch()) - nowMs) / 1000.0;
        // With 90 s to go the timer is set for 90.05 s. With 1000 s to go it is set for 300.05 s,
        // finds nothing due then and sets itself again, so a changed system clock is noticed
        // within about five minutes.
        const double delay = std::min(std::max(untilDue, 0.0), kLongestSleep) + kDueSlack;
        _timers.cancel(_dueTimer); // a due hook may have scheduled meanwhile
        _dueTimer = _timers.singleShot(delay, [this] { _schedule(); });
    }
    // Emitted even when nothing fell due, because `add` and `refresh` rely on it to announce their
    // own changes to the lists.
    emit changed();
}

// Friends' reminders are not written, as the next fetch brings back those not marked done.
void ReminderCenter::_save()
{
    OrderedJson list = OrderedJson::array();
    for (const Reminder &reminder : std::as_const(_mine))
        list.append(reminder.toJson());
    _prefs.setValue(remindersKey(), list.toJsonString());
    // Stores the newest 200 ids: of 250, `mid(50)` drops the 50 oldest; of 150, the start is held
    // at 0 and all are kept.
    _prefs.setValue(doneKey(), _doneIds.mid(std::max<qsizetype>(0, _doneIds.size() - kKeptDoneIds)));
}

void ReminderCenter::add(Reminder reminder)
{
    _mine.append(std::move(reminder));
    _save();
    // A reminder whose time has already passed goes straight to `_due` here.
    _schedule();
}

QCoro::Task<bool> ReminderCenter::command(QString text)
{
    if (!isReminderCommand(text))
        co_return false;
    const double nowSeconds = _clock.now();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(wholeMs(nowSeconds));

    // Display names first, then every profile's own name; a later entry replaces an earlier one.
    QStringList names;
    // `names` holds each name once for the parser, and `byName` leads back from the name it picks
    // to a friend. If one friend is displayed as "Bo" and another's own name is "Bo", "Bo" means
    // the second, since own names are put last.
    QHash<QString, Profile> byName;
    const auto put = [&names, &byName](const QString &name, const Profile &profile) {
        if (!byName.contains(name))
            names.append(name);
        byName.insert(name, profile);
    };
    const QList<Profile> friends = _state.friends();
    for (const Profile &profile : friends)
        put(_state.displayName(profile), profile);
    for (const Profile &profile : friends) {
        const QJsonValue own = profile.toJson().value(QStringLiteral("name"));
        put(own.isString() ? own.toString() : QString(), profile);
    }

    const ReminderParse parsed = parseReminder(text, now, names);
    QString result;
    if (const auto *problem = std::get_if<ReminderProblem>(&parsed)) {
        result = problem->message;
    } else {
        const ReminderRequest request = std::get<ReminderRequest>(parsed);
        const QString when = reminderTime(request.at, now);
        if (!request.friendName) {
            // The id is built from the clock in microseconds: at 1.5 s it is "me-1500000".
            const auto micros = static_cast<qint64>(std::floor(nowSeconds * 1'000'000.0));
            add(Reminder{QStringLiteral("me-") + QString::number(micros), request.at, request.text, std::nullopt});
            result = QStringLiteral("⏰ Reminder set for ") + when + QStringLiteral(": ") + request.text;
        } else {
            const Profile friendProfile = byName.value(*request.friendName);
            const QString announcement =
                QStringLiteral("⏰ I set a reminder for you at ") + when + QStringLiteral(": ") + request.text;
            const LifetimeGuard::Token alive = _lifetime.token();
            std::optional<QString> failure;
            try {
                failure = co_await _state.remindFriend(friendProfile, request.at, request.text, announcement);
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
            // The object may be gone after the wait, so nothing of it is used here; the answer is
            // still true because the line was a command.
            if (!alive.alive())
                co_return true;
            result = failure ? *failure
                             : QStringLiteral("⏰ ") + _state.displayName(friendProfile) + QStringLiteral(" will be reminded at ") +
                                   when + QStringLiteral(": ") + request.text;
        }
    }
    _say(result);
    co_return true;
}

// Records the id here before telling the relay, so a fetch in between already skips it. It does
// not store anything itself: callers must reach `_save` afterwards, as `snooze` does through
// `add`.
void ReminderCenter::_markDone(const QString &id)
{
    if (!_doneSet.contains(id)) {
        _doneSet.insert(id);
        _doneIds.append(id);
    }
    _state.reminderDone(id); // not waited for; failures leave it hidden on this device
}

void ReminderCenter::snooze(Reminder reminder)
{
    // A second press that lands before the card is rebuilt finds it gone and must not make a
    // second reminder.
    if (!removeFirst(_due, reminder))
        return;
    if (!reminder.isOwn())
        _markDone(reminder.id);
    const qint64 nowMs = wholeMs(_clock.now());
    // The snoozed copy has no sender, so even a friend's reminder continues as an own one and is
    // stored on this device. Pressed at 1,000,000 ms, it gets the suffix "-z1000000" and falls due
    // at 1,600,000 ms.
    add(Reminder{reminder.id + QStringLiteral("-z") + QString::number(nowMs),
                 QDateTime::fromMSecsSinceEpoch(nowMs + static_cast<qint64>(kSnoozeSeconds * 1000)), reminder.text,
                 std::nullopt});
}

void ReminderCenter::done(Reminder reminder)
{
    removeFirst(_due, reminder);
    if (!reminder.isOwn())
        _markDone(reminder.id);
    _save();
    emit changed();
}

void ReminderCenter::_say(const QString &text)
{
    _sayText = text;
    // Restarts the four seconds for each text. Without the cancel, a text shown at 3 s would be
    // wiped at 4 s by the timer of one shown at 0 s.
    _timers.cancel(_sayTimer);
    _sayTimer = _timers.singleShot(kSaySeconds, [this] {
        _sayTimer = 0;
        _sayText.reset();
        emit changed();
    });
    emit changed();
}

void ReminderCenter::dispose()
{
    if (_listener) {
        _state.removeListener(_listener);
        _listener = 0;
    }
    _timers.cancel(_dueTimer);
    _timers.cancel(_pollTimer);
    _timers.cancel(_sayTimer);
    _dueTimer = _pollTimer = _sayTimer = 0;
    // From here on `_schedule` and `refresh` return at once, so a late call cannot arm a timer
    // again.
    _disposed = true;
}

} // namespace zq
