#pragma once

#include "app/friends/add_friend_model.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace zq {

class AppState;
class Button;
class Spinner;
class TextField;

// The add-friend panel: the user's friend link and Vimbo ID with their copy buttons and "Change",
// the people search with its hits, and the field for an e-mail address, invite code or friend link.
class AddFriendPanel : public QWidget {
    Q_OBJECT
public:
    // `state` and `timers` (the search's pause) must outlive the panel.
    AddFriendPanel(AppState &state, Timers &timers, QWidget *parent = nullptr);
    ~AddFriendPanel() override;

    AddFriendModel &model() { return _model; }

private:
    void _refresh();
    void _rebuildHits();
    QCoro::Task<void> _addOther();
    QCoro::Task<void> _editHandle();

    AppState &_state;
    AddFriendModel _model;
    QLabel *_link;
    QLabel *_handle;
    Button *_copyLink;
    Button *_copy;
    Button *_change;
    TextField *_search;
    Spinner *_ring;
    QLabel *_empty;
    QWidget *_hits;
    QVBoxLayout *_hitRows;
    QLabel *_message;
    TextField *_other;
    Button *_add;
    LifetimeGuard _lifetime;
};

// Opens the add-friend panel as an in-window layer over the window of `context`; completes when it
// closes.
QCoro::Task<void> showAddFriend(QWidget *context, AppState &state, Timers &timers);

} // namespace zq
