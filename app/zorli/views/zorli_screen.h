#pragma once

#include "app/zorli/views/zorli_chat.h"

#include <QWidget>

class QStackedLayout;

namespace zq {

class ZorliSetup;

// The assistant's place: the set-up page until it is set up, the chat after; it switches as soon
// as the store changes. With a close action it is the companion's panel form.
class ZorliScreen : public QWidget {
    Q_OBJECT
public:
    ZorliScreen(ZorliListenable &listenable, ZorliChat::FriendsSource friends, std::function<void()> close = {},
                ReminderCenter *reminders = nullptr, QWidget *parent = nullptr);

    ZorliSetup *setup() const { return _setup; }
    ZorliChat *chat() const { return _chat; }
    // The page in front.
    QWidget *current() const;

private:
    void _switch();

    ZorliListenable &_listenable;
    QStackedLayout *_stack;
    ZorliSetup *_setup;
    ZorliChat *_chat;
};

} // namespace zq
