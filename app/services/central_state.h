#pragma once

#include "zq_api/friend_reminder.h"
#include "zq_api/moment.h"
#include "zq_api/profile.h"
#include "zq_api/snapshot.h"
#include "zq_core/catalogue.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// What the timed services (scheduled sends, the reminder centre, the quick hug) read of the central
// state and ask of it. It keeps them apart from AppState's class; main hands them
// `CentralStateOf<AppState>` (app/services/central_state_of.h).
class CentralState {
public:
    using ListenerId = quint64;

    virtual ~CentralState() = default;

    // `listener` runs after every change of the central state until it is removed.
    virtual ListenerId addListener(std::function<void()> listener) = 0;
    virtual void removeListener(ListenerId id) = 0;

    // The session's phase is ready (signed in, first snapshot taken).
    virtual bool ready() const = 0;
    // A user operation or a send is running; new ones are refused.
    virtual bool busy() const = 0;
    // The current snapshot: the own profile, the moments, the chat preferences; none while signed out.
    virtual const std::optional<Snapshot> &snapshot() const = 0;
    // The connections: pinned first, then by display name.
    virtual QList<Profile> friends() const = 0;
    // The nickname when one is set, else the profile's name.
    virtual QString displayName(const Profile &profile) const = 0;
    // The direct moments with that friend in both directions, oldest first.
    virtual QList<Moment> conversation(const Profile &friendProfile) const = 0;
    virtual const Catalogue &catalogue() const = 0;

    // Sends one moment; false when it was refused or failed (the state shows why).
    virtual QCoro::Task<bool> send(Profile friendProfile, Gesture gesture, QString text, std::optional<Spark> spark) = 0;
    // Stores a reminder for the friend on the relay and announces it with a "wave" moment;
    // a failure's message, or none on success.
    virtual QCoro::Task<std::optional<QString>> remindFriend(Profile friendProfile, QDateTime at, QString text,
                                                             QString announcement) = 0;
    // The reminders friends set for the user; empty when signed out or on a failure.
    virtual QCoro::Task<QList<FriendReminder>> friendReminders() = 0;
    // Tells the relay a friend's reminder is finished; failures are swallowed.
    virtual QCoro::Task<void> reminderDone(QString id) = 0;

    // The signed-in account: the own profile's id, none without a snapshot.
    std::optional<QString> accountId() const;
    // The number of direct moments in the current snapshot, 0 without one.
    int momentCount() const;
};

} // namespace zq
