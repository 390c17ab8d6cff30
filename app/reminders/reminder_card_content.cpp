/*
 * Turns a reminder into the plain values its card shows, taking the figure from the snapshot for
 * an own reminder and from the sender's profile otherwise, or leaving it unset.
 */
#include "app/reminders/reminder_card_content.h"

#include "app/state/app_state.h"
#include "zq_core/text.h"

namespace zq {

ReminderCardContent ReminderCardContent::of(const Reminder &reminder, const AppState &state)
{
    ReminderCardContent content;
    std::optional<QString> senderName;
    if (reminder.isOwn()) {
        if (state.snapshot())
            content.figure = state.snapshot()->profile;
    } else if (const std::optional<Profile> sender = state.personById(*reminder.from)) {
        content.figure = sender;
        senderName = graphemeCut(state.displayName(*sender), kMaxName);
    }
    content.heading = QStringLiteral("⏰ ") + reminderHeading(reminder, senderName);
    content.text = utf16Cut(reminder.text, kMaxText);
    return content;
}

QList<Reminder> ReminderCardContent::shown(const ReminderCenter &center)
{
    // A shorter list comes back whole: two due reminders give two cards.
    return center.due().mid(0, kShownCards);
}

} // namespace zq
