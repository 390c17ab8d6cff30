#pragma once

#include "zq_zorli/zorli_friend.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zq {

class Button;
class ReminderCenter;
class Timers;
class Tween;
class ZorliIconButton;
class ZorliLine;
class ZorliListenable;
class ZorliStore;

// The assistant's chat page: a header with the mode, settings, power and clear buttons, the lines,
// a thin bar while a reply is pending, friend suggestions while an "@" name is typed, and the input.
class ZorliChat : public QWidget {
    Q_OBJECT
public:
    using FriendsSource = std::function<QList<ZorliFriend>()>;

    ZorliChat(ZorliListenable &listenable, FriendsSource friends, std::function<void()> close = {},
              ReminderCenter *reminders = nullptr, QWidget *parent = nullptr);
    ~ZorliChat() override;

    // After a send the list scrolls to its end plus this much, over this long, easing out.
    static constexpr int kScrollPast = 200;
    static constexpr double kScrollSeconds = 0.2;
    // The timers that run that scroll (the system's until given).
    void setTimers(Timers *timers);

    // Sends the input line: first to the reminder centre, then to the assistant.
    QCoro::Task<void> submit();
    // The friends offered while an "@" name is typed.
    QList<ZorliFriend> suggestions() const;
    static QList<ZorliFriend> suggestionsFor(const QString &input, const QList<ZorliFriend> &friends);

    QLineEdit *input() const { return _input; }
    Button *sendButton() const { return _send; }
    QList<ZorliLine *> lines() const;

private:
    static constexpr double kScrollFrame = 1.0 / 60.0;
    void _scrollToNewest();
    Timers &_timers() const;
    void _rebuild();
    void _rebuildSuggestions();
    void _openSettings();

    ZorliStore &_store;
    FriendsSource _friends;
    std::function<void()> _close;
    QPointer<ReminderCenter> _reminders;
    QLabel *_mode;
    Timers *_scrollTimers = nullptr;
    // Made on the first scroll, on the timers of that moment.
    std::unique_ptr<Tween> _scrollMove;
    QToolButton *_modeMenu;
    QScrollArea *_scroll;
    QWidget *_list;
    QVBoxLayout *_lines;
    QLabel *_empty;
    QWidget *_busyBar;
    QWidget *_chipRow;
    QHBoxLayout *_chips;
    QLineEdit *_input;
    Button *_send;
    QHash<QString, ZorliLine *> _shown;
};

} // namespace zq
