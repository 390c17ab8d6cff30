#pragma once

#include "app/services/central_state.h"
#include "zq_core/clock.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/ordered_json.h"
#include "zq_core/prefs.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace zq {

// One planned spark for a friend.
struct ScheduledSend {
    QString id;       // microseconds since the epoch, "-", a counter of this process
    QString friendId; // the friend's id exactly as the friend's profile gave it
    QString spark;    // catalogue spark id
    QString text;     // trimmed, possibly empty
    QDateTime at;     // when to send, whole milliseconds

    // {"id", "friend", "spark", "text", "at"}, in that order; "at" in milliseconds since the epoch.
    OrderedJson toJson() const;
    // None for an entry that is not a plan (wrong types, or an "at" no date-time can hold).
    static std::optional<ScheduledSend> fromJson(const QJsonValue &json);

    friend bool operator==(const ScheduledSend &, const ScheduledSend &) = default;
};

// The planned sparks of the signed-in account: kept per account in the preferences and sent by a
// 20-s tick through the central state once due, unless they are more than a day late.
class ScheduledSends : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPlans = 20;
    static constexpr double kTickSeconds = 20;

    // Loads the signed-in account's plans, follows the central state and starts the tick.
    // `prefs`, `state`, `clock` and `timers` must outlive this object.
    ScheduledSends(Prefs &prefs, CentralState &state, Clock &clock, Timers &timers, QObject *parent = nullptr);
    ~ScheduledSends() override;

    // The loaded account's plans, earliest first.
    const QList<ScheduledSend> &items() const { return _items; }
    const std::optional<QString> &loadedFor() const { return _loadedFor; }
    bool ticking() const { return _ticking; }
    // The last message about a dropped plan.
    const std::optional<QString> &notice() const { return _notice; }

    // Plans a spark; none when planned, else the reason it was refused.
    QCoro::Task<std::optional<QString>> add(Profile friendProfile, QString sparkId, QString text, QDateTime at);
    QCoro::Task<void> remove(QString id);
    // The plans for that friend (id compared exactly), earliest first.
    QList<ScheduledSend> forFriend(const QString &friendId) const;
    void clearNotice();
    // Sends what is due; runs every 20 s on its own.
    QCoro::Task<void> tick();
    void dispose();

    // The preference holding an account's plans.
    static QString prefsKey(const QString &accountId);

signals:
    void changed();

private:
    void _load();
    void _save();
    void _removePlan(const QString &id);
    void _dropStored(const QString &account, const QString &id);

    Prefs &_prefs;
    CentralState &_state;
    Clock &_clock;
    Timers &_timers;
    CentralState::ListenerId _listener = 0;
    Timers::Id _timer = 0;

    QList<ScheduledSend> _items;
    std::optional<QString> _loadedFor;
    bool _ticking = false;
    qint64 _counter = 0;
    std::optional<QString> _notice;
    // Expires with this object, so a tick still waiting for a send never touches it afterwards.
    LifetimeGuard _lifetime;
};

} // namespace zq
