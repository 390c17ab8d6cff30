#pragma once

#include "zq_api/snapshot.h"
#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace zq {

class AppState;
class Button;
class PickerTile;
class TextField;

// The conversation of one circle: its header with the members and the circle menu, the moments
// as bubbles (the user's own at the right), the central state's error or notice, the optional
// words and one chip per gesture that may go to a circle.
class CircleChat : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWords = 120;

    CircleChat(AppState &state, FriendCircle circle, QWidget *parent = nullptr);
    ~CircleChat() override;

    const FriendCircle &circle() const { return _circle; }
    // The circle menu, as the "More" button opens it.
    QMenu *menu() const { return _menu; }

private:
    void _refresh();
    void _rebuildMenu();
    void _rebuildConversation();
    QCoro::Task<void> _send(QString gestureId);
    QCoro::Task<void> _exit();
    QCoro::Task<void> _edit();

    AppState &_state;
    FriendCircle _circle;
    QLabel *_name;
    QLabel *_members;
    Button *_more;
    QMenu *_menu;
    QLabel *_empty;
    QScrollArea *_scroll;
    QWidget *_bubbles;
    QVBoxLayout *_bubbleRows;
    QLabel *_bar;
    TextField *_words;
    QWidget *_chips;
    QList<PickerTile *> _chipButtons;
    int _shownMoments = -1;
    LifetimeGuard _lifetime;
};

} // namespace zq
