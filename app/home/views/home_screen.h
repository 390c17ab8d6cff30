#pragma once

#include "app/app_services.h"
#include "app/state/nav.h"
#include "zq_motion/frame_source.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedWidget;

namespace zq {

class EmptyHint;
class FriendChat;
class HomeSidebar;
class WelcomePage;

// The main window's content while signed in: the sidebar beside the current section. The chats
// section shows the selected friend's chat, the welcome page for a user without friends, or the
// empty hint. It owns no data: it reads the state objects and turns choices into calls on them.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(const AppServices &services, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // The screen of a section that lives elsewhere (studio, settings, the assistant, the Couch);
    // until one is given the section shows a quiet placeholder.
    void setSectionPage(Section section, QWidget *page);

    // The section shown: the navigation's, except the assistant's while the assistant is off.
    Section effectiveSection() const;

    HomeSidebar *sidebar() const { return _sidebar; }
    // The chat pane while a friend is selected and shown, else none.
    FriendChat *chat() const;
    WelcomePage *welcome() const { return _welcome; }
    EmptyHint *emptyHint() const { return _empty; }
    // What the content area shows now: "chat", "welcome", "empty", "circle" or the section's name.
    QString showing() const;

private:
    void _rebuild();
    void _go(Section section);
    FriendChat *_openChat();
    void _releaseChat();

    AppServices _services;
    std::unique_ptr<TimerFrameSource> _frames;
    HomeSidebar *_sidebar;
    QStackedWidget *_content;
    QStackedWidget *_chats;
    WelcomePage *_welcome;
    EmptyHint *_empty;
    QPointer<FriendChat> _chat;
    QPointer<QWidget> _circleChat;
    QString _circleChatId;
    QMap<Section, QWidget *> _pages;
};

} // namespace zq
