#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;

namespace zq {

class AppState;
class AvatarStore;

// The chats section of a user without friends: a welcome and three little steps, with the button
// that adds a friend from a link on the clipboard.
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    WelcomePage(AppState &state, AvatarStore *avatars, std::function<void()> openStudio,
                std::function<void()> openAssistant, QWidget *parent = nullptr);

    // Done marks from the state: steps 1 to 3.
    void refresh();
    bool stepDone(int step) const;

    // Reads the clipboard and sends a friend request for the first friend link in it.
    QCoro::Task<void> pasteLink();

private:
    AppState &_state;
    AvatarStore *_avatars;
    QList<QLabel *> _badges;
    QList<bool> _done;
};

} // namespace zq
