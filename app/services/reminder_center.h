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
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zq {

// One reminder: the user's own, or one a friend set for the user.
struct Reminder {
    QString id;
    QDateTime at;
    QString text;
    // Who set it; none only for the user's own. A friend's reminder keeps its sender even when the
    // sender is unknown here (empty) or no longer a connection, so it is never taken for the user's own.
    std::optional<QString> from;

    bool isOwn() const { return !from.has_value(); }

    // {"id", "at" (milliseconds since the epoch), "text"}; the sender is never stored.
    OrderedJson toJson() const;
    // Raises std::invalid_argument when "at" is missing, not a number or no date-time can hold it.
    static Reminder fromJson(const QJsonValue &json);

    friend bool operator==(const Reminder &, const Reminder &) = default;
};

// The heading of a due reminder's card: "Reminder" for the user's own, "Reminder from " and the
// sender's display name when the sender is known, else "Reminder from someone".
QString reminderHeading(const Reminder &reminder, const std::optional<QString> &senderName);

// The holder of reminders: the user's own (stored in the preferences), those friends set for the
// user (polled from the relay), and those that fell due and wait for Done or Snooze; it runs the
// reminder commands typed into chat boxes and shows a short result text.
class ReminderCenter : public QObject {
    Q_OBJECT
public:
    static constexpr double kPollSeconds = 120;
    static constexpr double kLongestSleep = 300;   // the due timer looks again at least this often
    static constexpr double kDueSlack = 0.05;      // and wakes just after the due time
    static constexpr double kSaySeconds = 4;
    static constexpr double kSnoozeSeconds = 600;
    static constexpr int kKeptDoneIds = 200;

    // `prefs`, `state`, `clock` and `timers` must outlive the centre.
    ReminderCenter(Prefs &prefs, CentralState &state, Clock &clock, Timers &timers, QObject *parent = nullptr);
    ~ReminderCenter() override;

    // Called once for each reminder as it falls due.
    std::function<void(const Reminder &)> onDue;
    // Wakes the idle animation when something fell due; by default the shared motion budget.
    std::function<void()> wakeMotion;

    // Loads, follows the central state, polls and schedules. Called once.
    void start();
    // False when the text is no reminder command (nothing happens); true for every command line.
    QCoro::Task<bool> command(QString text);
    void add(Reminder reminder);
    // Fetches friends' reminders.
    QCoro::Task<void> refresh();
    // The own and friends' reminders not yet due, earliest first.
    QList<Reminder> upcoming() const;
    // The two answers to a due reminder. Taken by value: callers may pass an entry of `due()`.
    void snooze(Reminder reminder);
    void done(Reminder reminder);
    void dispose();

    const QList<Reminder> &mine() const { return _mine; }
    const QList<Reminder> &fromFriends() const { return _fromFriends; }
    const QStringList &doneIds() const { return _doneIds; }
    const QList<Reminder> &due() const { return _due; }
    const std::optional<QString> &say() const { return _sayText; }
    int lastMomentCount() const { return _lastMomentCount; }

    static QString remindersKey() { return QStringLiteral("zq.reminders"); }
    static QString doneKey() { return QStringLiteral("zq.remindersDone"); }

signals:
    void changed();

private:
    void _schedule();
    void _save();
    void _say(const QString &text);
    void _onState();
    void _markDone(const QString &id);
    void _forgetFriendsWhenSignedOut();

    Prefs &_prefs;
    CentralState &_state;
    Clock &_clock;
    Timers &_timers;

    QList<Reminder> _mine;
    QList<Reminder> _fromFriends;
    QStringList _doneIds; // in insertion order
    QSet<QString> _doneSet;
    QList<Reminder> _due;
    std::optional<QString> _sayText;
    int _lastMomentCount = 0;

    CentralState::ListenerId _listener = 0;
    Timers::Id _dueTimer = 0;
    Timers::Id _pollTimer = 0;
    Timers::Id _sayTimer = 0;
    bool _disposed = false;
    // Expires with the centre, so a command or refresh still waiting for the relay never touches it afterwards.
    LifetimeGuard _lifetime;
};

} // namespace zq
