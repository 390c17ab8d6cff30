#pragma once

#include "app/services/reminder_center.h"
#include "zq_motion/frame_source.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zq {

class AppState;
class ReminderCard;

// The stack of due reminders in a corner of the window: a card for each of the first three, then
// the reminder centre's short result text as a dark bubble. Empty when there is neither.
class ReminderPopups : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr int kBubbleWidth = 320;

    // `center`, `state` and the motion services must outlive the stack.
    ReminderPopups(ReminderCenter &center, const AppState &state, MotionServices motion, QWidget *parent = nullptr);

    QList<ReminderCard *> cards() const;
    // The result text on show, or empty.
    QString bubble() const;

private:
    void _rebuild();

    ReminderCenter &_center;
    const AppState &_state;
    MotionServices _motion;
    QVBoxLayout *_column;
    QLabel *_bubble;
};

} // namespace zq
