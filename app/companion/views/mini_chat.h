#pragma once

#include "zq_api/profile.h"
#include "zq_core/catalogue.h"
#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace zq {

class AppState;
class ElidedLabel;
class ReminderCenter;

// The small chat card beside a friend on the desktop: the recent moments with them, a text box and
// a row of gestures, so a moment goes out without opening the app. The overlay places it and hands
// it the open and close actions.
class MiniChat : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 420;
    static constexpr int kShownMoments = 40;
    static constexpr int kChips = 8;
    static constexpr int kBubbleWidth = 240;
    static constexpr int kTextLimit = 120;

    // `state` (and `reminders`, when given) must outlive the card.
    MiniChat(AppState &state, Profile friendProfile, ReminderCenter *reminders, std::function<void()> onClose,
             std::function<void()> onOpen, QWidget *parent = nullptr);

    const Profile &friendProfile() const { return _friend; }
    QLineEdit *input() const { return _input; }
    // The texts of the moments on show, oldest first.
    QStringList shownTexts() const;
    QList<QAbstractButton *> chips() const { return _chips; }
    QString errorText() const;

    // Sends a gesture with the input's text; the input clears when it went out.
    QCoro::Task<void> send(Gesture gesture);
    // Enter: a reminder command when the reminder centre takes it, else the text as a wave.
    QCoro::Task<void> submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _rebuild();
    void _rebuildChips();

    AppState &_state;
    Profile _friend;
    ReminderCenter *_reminders;
    std::function<void()> _onClose;
    std::function<void()> _onOpen;
    ElidedLabel *_name;
    QScrollArea *_scroll;
    QWidget *_list;
    QVBoxLayout *_listColumn;
    QLineEdit *_input;
    QScrollArea *_chipScroll;
    QWidget *_chipRow;
    QHBoxLayout *_chipLayout;
    QList<QAbstractButton *> _chips;
    QStringList _chipIds;
    QLabel *_error;
    QStringList _shown;
    LifetimeGuard _lifetime;
};

} // namespace zq
