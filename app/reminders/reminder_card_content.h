#pragma once

#include "app/services/reminder_center.h"
#include "zq_api/profile.h"

#include <QList>
#include <QString>

#include <optional>

namespace zq {

class AppState;

// What one reminder card shows: whose character waves, the heading and the text, as plain texts cut
// before layout. A friend's reminder whose sender is not known here shows no character and says
// "from someone": showing the user's own would make someone else's words look self-set.
struct ReminderCardContent {
    static constexpr int kMaxText = 100;   // UTF-16 units
    static constexpr int kMaxName = 32;    // user-perceived characters
    static constexpr int kShownCards = 3;

    std::optional<Profile> figure;
    QString heading; // with its "⏰ "
    QString text;

    static ReminderCardContent of(const Reminder &reminder, const AppState &state);
    // The due reminders that get a card: the first three, in order.
    static QList<Reminder> shown(const ReminderCenter &center);
};

} // namespace zq
