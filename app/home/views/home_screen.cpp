/*
 * Puts the sidebar beside a stack of section pages and decides which page is on view. The chats
 * page is itself a stack: welcome page, empty hint, a friend's chat or a circle's chat. Changes in
 * the central state, the navigation, the device preferences and the assistant's store all lead to
 * _rebuild, which works out the whole view again from current values. The friend's chat is made on
 * demand and dropped when something else takes its place. Except for the central state, the
 * services checked here may be null.
 */
#include "app/home/views/home_screen.h"

#include "app/avatars/avatar_store.h"
#include "app/chats/views/friend_chat.h"
#include "app/home/views/empty_hint.h"
#include "app/home/views/home_sidebar.h"
#include "app/home/views/sidebar_places.h"
#include "app/home/views/welcome_page.h"
#include "app/state/app_state.h"
#include "app/ui/screen_frame.h"
#include "app/ui/controls/hairline.h"
#include "app/ui/theme.h"
#include "zq_zorli/zorli_store.h"
#include "zq_core/device_prefs.h"
#include "zq_motion/motion_budget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>

namespace zq {

namespace {

QString nameOf(Section section)
{
    switch (section) {
    case Section::chats:
        return QStringLiteral("chats");
    case Section::zorli:
        return QStringLiteral("zorli");
    case Section::watch:
        return QStringLiteral("watch");
    case Section::studio:
        return QStringLiteral("studio");
    case Section::settings:
        return QStringLiteral("settings");
    }
    return {};
}

} // namespace

HomeScreen::HomeScreen(const AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setAccessibleName(QStringLiteral("Home"));
    // The home screen fills the app's pages: its sections lay out for its size, whether it
    // sits in the ordinary window or in the floating panel.
    ScreenFrame::mark(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new HomeSidebar(services, [this](Section section) { _go(section); }, this);
    row->addWidget(_sidebar);
    row->addWidget(new Hairline(Qt::Vertical, this));
    _content = new QStackedWidget(this);
    row->addWidget(_content, 1);

    _chats = new QStackedWidget(_content);
    _welcome = new WelcomePage(*services.state, services.avatarStore, [this] { _go(Section::studio); },
                               [this] { _go(Section::zorli); }, _chats);
    _empty = new EmptyHint(_chats);
    // The characters run on the app's clock and timers (virtual time in tests).
    if (services.clock && services.timers)
        _frames = std::make_unique<TimerFrameSource>(*services.timers);
    _chats->addWidget(_welcome);
    _chats->addWidget(_empty);
    _content->addWidget(_chats);
    // _pages holds a widget for every section from construction on; _rebuild and setSectionPage
    // look pages up without checking for a missing one.
    _pages.insert(Section::chats, _chats);
    // Empty labels stand in until setSectionPage brings the real pages, so a section can be chosen
    // before its page exists.
    for (Section section : {Section::zorli, Section::watch, Section::studio, Section::settings}) {
        auto *placeholder = new QLabel(_content);
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setAccessibleName(nameOf(section));
        _content->addWidget(placeholder);
        _pages.insert(section, placeholder);
    }

    connect(services.state, &AppState::changed, this, &HomeScreen::_rebuild);
    if (services.nav)
        connect(services.nav, &Nav::changed, this, &HomeScreen::_rebuild);
    if (services.devicePrefs)
        connect(services.devicePrefs, &DevicePrefs::changed, this, &HomeScreen::_rebuild);
    if (services.zorli)
        connect(services.zorli, &ZorliStore::changed, this, &HomeScreen::_rebuild);
    if (services.avatarStore)
        connect(services.avatarStore, &AvatarStore::changed, _welcome, &WelcomePage::refresh);
    _rebuild();
}

// Left to itself, Qt would delete the child widgets in the base class destructor, which runs after
// this class's members, _frames among them, are destroyed.
HomeScreen::~HomeScreen()
{
    // The characters below run on this screen's frame source: they go before it does.
    delete _content;
    _content = nullptr;
}

void HomeScreen::setSectionPage(Section section, QWidget *page)
{
    // The chats page is built and managed here, so it cannot be replaced; a null page is ignored
    // too.
    if (section == Section::chats || !page)
        return;
    QWidget *old = _pages.value(section);
    const int at = _content->indexOf(old);
    // The new page takes the old one's index and pushes it up by one: with the old page at 2, the
    // new one sits at 2 and the old at 3 until it is removed. The other pages end where they were.
    // If the old page was on view, the closing _rebuild brings up the new one.
    _content->insertWidget(at, page);
    _content->removeWidget(old);
    old->deleteLater();
    _pages.insert(section, page);
    _rebuild();
}

// The section that can really be shown, which may differ from the one Nav holds. Falling back to
// chats does not touch Nav, so if the assistant is switched on while Nav still says zorli, the
// next rebuild shows that page.
Section HomeScreen::effectiveSection() const
{
    const Section section = _services.nav ? _services.nav->section() : Section::chats;
    const bool assistant = _services.zorli && _services.zorli->enabled();
    if (section == Section::zorli && !assistant)
        return Section::chats;
    // The Couch needs the app's watch-party controller.
    if (section == Section::watch && !_services.watchCenter)
        return Section::chats;
    return section;
}

FriendChat *HomeScreen::chat() const
{
    // A chat that exists but is covered by another section or another chats page gives null, so
    // both stacks are checked.
    return _chat && _chats->currentWidget() == _chat && _content->currentWidget() == _chats ? _chat.data() : nullptr;
}

// Gives the one friend chat, making it on first need. It is kept when the user moves straight from
// one friend to another; _rebuild then only hands it the new profile.
FriendChat *HomeScreen::_openChat()
{
    if (_chat)
        return _chat;
    // _frames exists only when clock and timers were both given, so this one check covers all
    // three dereferences.
    const MotionServices motion = _frames ? MotionServices{*_services.clock, *_services.timers, *_frames,
                                                           MotionBudget::instance()}
                                          : MotionServices::system();
    _chat = new FriendChat(FriendChat::Services{*_services.state, _services.scheduledSends, _services.reminderCenter,
                                                _services.e2ee, motion, _services.watchCenter},
                           _chats);
    _chats->addWidget(_chat);
    return _chat;
}

void HomeScreen::_releaseChat()
{
    // The pane goes with what the user typed and chose; a chat opened later starts afresh and
    // does not replay the newest moment. Later, not now: this may run inside one of its own steps.
    if (!_chat)
        return;
    // Taken out of the stack and forgotten at once, so _openChat can make a fresh pane while the
    // old one still waits to be deleted.
    _chats->removeWidget(_chat);
    _chat->hide();
    _chat->deleteLater();
    _chat = nullptr;
}

QString HomeScreen::showing() const
{
    if (_content->currentWidget() != _chats)
        return nameOf(effectiveSection());
    QWidget *current = _chats->currentWidget();
    if (current == _chat)
        return QStringLiteral("chat");
    if (current == _welcome)
        return QStringLiteral("welcome");
    if (current == _empty)
        return QStringLiteral("empty");
    // The welcome page, the hint and the friend's chat are ruled out above, which leaves the
    // circle's chat.
    return QStringLiteral("circle");
}

void HomeScreen::_go(Section section)
{
    // With navigation present, its change signal brings the rebuild; without it, nothing else
    // would, so _rebuild is called directly.
    if (_services.nav)
        _services.nav->go(section);
    else
        _rebuild();
}

// The first case that fits wins: another section, then a selected circle, then a selected friend,
// then the welcome page or the hint. A friend's chat is released in all but the friend case. The
// circle's chat is only replaced when a different circle is chosen, so leaving the section and
// coming back to the same circle finds it as it was.
void HomeScreen::_rebuild()
{
    AppState &state = *_services.state;
    const Section section = effectiveSection();
    _sidebar->refresh(section, _services.zorli && _services.zorli->enabled());
    _content->setCurrentWidget(_pages.value(section));
    if (section != Section::chats) {
        _releaseChat();
        return;
    }
    if (state.selectedCircle()) {
        // Ids are compared in lower case, so the same circle written with other capitals keeps its
        // chat.
        _releaseChat();
        // One circle's chat at a time: another circle gets a fresh one.
        const QString circleId = state.selectedCircleId()->toLower();
        if (_circleChat && _circleChatId != circleId) {
            _chats->removeWidget(_circleChat);
            _circleChat->deleteLater();
            _circleChat = nullptr;
        }
        if (!_circleChat) {
            _circleChat = SidebarPlaces::circleChat(_services, _chats);
            _circleChatId = circleId;
            if (_circleChat)
                _chats->addWidget(_circleChat);
        }
        // When circleChat gives no widget the hint is shown instead, and the next rebuild asks for
        // one again.
        _chats->setCurrentWidget(_circleChat ? _circleChat.data() : static_cast<QWidget *>(_empty));
        return;
    }
    if (const std::optional<Profile> selected = state.selected()) {
        const bool reduce = _services.devicePrefs && _services.devicePrefs->settings().reduceMotion();
        FriendChat *chat = _openChat();
        // Runs on every rebuild while a friend is selected, so the open chat also receives profile
        // changes and a new reduced-motion setting, not just a new friend.
        chat->setFriend(*selected, reduce);
        _chats->setCurrentWidget(chat);
        return;
    }
    _releaseChat();
    // Nobody is selected here: a user without friends gets the welcome page, refreshed before it
    // is shown, and others get the hint to pick one.
    if (state.friends().isEmpty()) {
        _welcome->refresh();
        _chats->setCurrentWidget(_welcome);
    } else {
        _chats->setCurrentWidget(_empty);
    }
}

} // namespace zq
