#pragma once

#include "app/chats/views/gesture_stage.h"
#include "zq_api/profile.h"
#include "zq_core/catalogue.h"
#include "zq_motion/frame_source.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QScrollArea;
class QToolButton;
class QHBoxLayout;

namespace zq {

class AppState;
class AvatarImage;
class ChatChip;
class Clock;
class ConversationView;
class ElidedLabel;
class E2ee;
class PickerTile;
class ReminderCenter;
class ScheduledSends;
class TileGrid;
class ToggleSwitch;
class WatchCenter;
class WatchTogetherButton;

// The pane of one friend's chat: the header, the gesture stage, the conversation, the error, notice
// and planned strips, the text box and the greeting and spark pickers. One pane serves every friend:
// the typed text, the preview flag, the planned time and the tab carry over when the friend changes.
class FriendChat : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AppState &state;
        ScheduledSends *scheduledSends = nullptr;
        ReminderCenter *reminders = nullptr;
        E2ee *e2ee = nullptr;
        MotionServices motion;
        // The Couch's controller; none: no Couch button.
        WatchCenter *watchCenter = nullptr;
    };

    FriendChat(Services services, QWidget *parent = nullptr);
    ~FriendChat() override;

    // The friend and the device's reduce-motion setting, on every rebuild of the home screen.
    void setFriend(const Profile &friendProfile, bool reduceMotion);
    const Profile &friendProfile() const { return _friend; }

    // The user's choices that carry over.
    bool preview() const { return _preview; }
    void setPreview(bool preview);
    const std::optional<QDateTime> &planned() const { return _planned; }
    void setPlanned(std::optional<QDateTime> planned);
    QString typed() const;
    int tab() const { return _tab; }
    void setTab(int tab);

    // The parts, for tests and pictures.
    QLineEdit *textBox() const { return _box; }
    const GestureStage &stage() const { return *_stage; }
    const ConversationView &conversation() const { return *_conversation; }
    QList<PickerTile *> greetingTiles() const;
    QList<PickerTile *> sparkTiles() const;
    ChatChip *sendLaterChip() const { return _sendLater; }
    ChatChip *previewChip() const { return _previewChip; }
    QList<ChatChip *> plannedChips() const;
    // The friend-actions menu the "More" button opens (deleted when closed).
    QMenu *moreMenu();
    // The header's Couch button.
    WatchTogetherButton *couchButton() const { return _couch; }

    // The actions the pane's controls run.
    QCoro::Task<void> sendGreeting(Gesture gesture);
    QCoro::Task<void> tapSpark(Spark spark);
    QCoro::Task<void> submit(QString text);
    QCoro::Task<void> pickTime();

    // The chosen planned time, from the day and the hour and minute picked.
    static QDateTime plannedFrom(const QDate &day, const QTime &time);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fitHeights();
    void _fitHeader();
    void _refresh();
    void _refreshHeader();
    void _refreshStrips();
    void _refreshPlanned();
    void _refreshTiles();
    void _refreshChips();
    void _limitText();
    QWidget *_buildHeader();
    QWidget *_buildTabs();
    Clock &_clock() const;

    Services _services;
    Profile _friend;
    bool _reduceMotion = false;
    bool _preview = false;
    std::optional<QDateTime> _planned;
    int _tab = 0;
    bool _partnerShown = false;
    bool _busyShown = false;
    QString _tilesFor; // the friend and partner flag the tiles were made for
    QPointer<QWidget> _focusAfterBusy; // the tile that had the focus when sending made the tiles wait

    AvatarImage *_picture = nullptr;
    ElidedLabel *_name = nullptr;
    ElidedLabel *_status = nullptr;
    ToggleSwitch *_partner = nullptr;
    QToolButton *_pin = nullptr;
    QToolButton *_more = nullptr;
    WatchTogetherButton *_couch = nullptr;
    QHBoxLayout *_headerRow = nullptr;
    QLabel *_partnerLabel = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QWidget *_lock = nullptr;
    GestureStage *_stage = nullptr;
    QStackedWidget *_talk = nullptr;
    ConversationView *_conversation = nullptr;
    QLabel *_error = nullptr;
    QLabel *_notice = nullptr;
    QWidget *_plannedStrip = nullptr;
    QLineEdit *_box = nullptr;
    QList<QAbstractButton *> _tabButtons;
    ChatChip *_sendLater = nullptr;
    ChatChip *_previewChip = nullptr;
    QStackedWidget *_pickers = nullptr;
    TileGrid *_greetings = nullptr;
    TileGrid *_sparks = nullptr;
};

} // namespace zq
