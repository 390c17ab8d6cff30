/*
 * Stacks the set-up page and the chat and brings one to the front according to the store's
 * isSetUp(). Both are built at once and stay alive, so a switch rebuilds neither.
 */
#include "app/zorli/views/zorli_screen.h"

#include "app/zorli/views/zorli_setup.h"
#include "zq_zorli/zorli_listenable.h"

#include <QStackedLayout>

namespace zq {

ZorliScreen::ZorliScreen(ZorliListenable &listenable, ZorliChat::FriendsSource friends, std::function<void()> close,
                         ReminderCenter *reminders, QWidget *parent)
    : QWidget(parent)
    , _listenable(listenable)
{
    setAccessibleName(QStringLiteral("Zorli"));
    _stack = new QStackedLayout(this);
    _setup = new ZorliSetup(listenable.store(), this);
    _chat = new ZorliChat(listenable, std::move(friends), std::move(close), reminders, this);
    _stack->addWidget(_setup);
    _stack->addWidget(_chat);
    connect(&listenable, &ZorliListenable::changed, this, &ZorliScreen::_switch);
    // The signal reports later changes only, so the first page is chosen by a direct call.
    _switch();
}

QWidget *ZorliScreen::current() const
{
    return _stack->currentWidget();
}

void ZorliScreen::_switch()
{
    _stack->setCurrentWidget(_listenable.store().isSetUp() ? static_cast<QWidget *>(_chat) : _setup);
}

} // namespace zq
