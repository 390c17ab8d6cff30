#pragma once

#include "app/services/reminder_center.h"
#include "zq_motion/frame_source.h"

#include <QWidget>

class QLabel;

namespace zq {

class AppState;
class CharacterView;

// One due reminder: the sender's character waving, the heading, the text in at most three lines,
// and "Done" and "Snooze 10 min", which each take the card away at once.
class ReminderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 330;
    static constexpr int kTextLines = 3;

    ReminderCard(const Reminder &reminder, ReminderCenter &center, const AppState &state, MotionServices motion,
                 QWidget *parent = nullptr);

    const Reminder &reminder() const { return _reminder; }
    // The character, when one is shown.
    CharacterView *figure() const { return _figure; }
    QString heading() const;
    // Whose character is shown; empty for none.
    const QString &figureId() const { return _figureId; }
    // The text as shown: at most three lines, the last one ending in an ellipsis when cut.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fitText();

    Reminder _reminder;
    CharacterView *_figure = nullptr;
    QLabel *_heading;
    QLabel *_text;
    QString _fullText;
    QString _figureId;
};

} // namespace zq
