#pragma once

#include "app/zorli/views/zorli_chat.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace zq {

class ReminderCenter;
class ZorliListenable;
class ZorliScreen;

// The assistant beside the user's own character: a white card holding the assistant's screen, with
// a close button of its own while the screen is still at its set-up.
class ZorliPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 480;
    // Clear below the card.
    static constexpr int kFoot = 8;

    ZorliPanel(ZorliListenable &listenable, ZorliChat::FriendsSource friends, std::function<void()> close,
               ReminderCenter *reminders, QWidget *parent = nullptr);

    ZorliScreen *screen() const { return _screen; }
    QAbstractButton *closeButton() const { return _close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();

    ZorliScreen *_screen;
    QAbstractButton *_close;
};

} // namespace zq
