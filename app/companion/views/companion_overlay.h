#pragma once

#include "app/companion/character_drag.h"
#include "app/companion/character_motion.h"
#include "app/companion/companion_layout.h"
#include "zq_api/profile.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"
#include "zq_motion/frame_source.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QMenu;

namespace zq {

class AppState;
class CharacterView;
class CompanionController;
class CompanionFeed;
class DevicePrefs;
class HugBackButton;
class MiniChat;
class MissedBadge;
class ReminderCenter;
class ReminderPopups;
class ZorliListenable;
class ZorliPanel;
class ZorliStore;

// The desktop companions in floating mode: friends' characters (and the user's own) on the edges of
// the work area, peeking while idle, playing what arrives with a bubble and a "Hug back ♡", a badge
// for what was missed, a quick menu, a mini chat beside a friend, the reminder pop-ups and the
// assistant beside the user. Characters are dragged and snap to the nearest edge. After every build
// it tells the controller where it takes clicks and which part of the overlay it needs covered.
// Everything is laid out in overlay coordinates; the content is shifted by the covered view's origin.
class CompanionOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPeekSeconds = 0.38;
    static constexpr double kMoveSeconds = 0.6;
    static constexpr double kHugResetSeconds = 12;

    struct Inputs {
        CompanionController *controller = nullptr;
        AppState *state = nullptr;
        DevicePrefs *devicePrefs = nullptr;
        CompanionFeed *feed = nullptr;
        ZorliStore *zorli = nullptr;
        double settleDelay = 5.0;
        ReminderCenter *reminders = nullptr;
        // The assistant's notifier; none: the overlay listens to the store itself.
        ZorliListenable *zorliListenable = nullptr;
        // What the characters, the slides and the overlay's timers run on; none: the system's.
        std::optional<MotionServices> motion;
        // Animations are off when the platform asks for that, beside the device setting.
        bool platformReducesMotion = false;
    };

    explicit CompanionOverlay(Inputs inputs, QWidget *parent = nullptr);
    ~CompanionOverlay() override;

    // The last build.
    const CompanionLayout &layout() const { return _layout; }
    const QList<Profile> &people() const { return _people; }
    CharacterView *character(const QString &id) const;
    HugBackButton *hugButton(const QString &id) const;
    MissedBadge *badge(const QString &id) const;
    MiniChat *miniChat() const;
    ReminderPopups *reminderPopups() const;
    ZorliPanel *assistantPanel() const;
    QMenu *quickMenu() const;
    const std::optional<QString> &chatWith() const { return _chatWith; }
    bool huggedBack(const QString &id) const { return _huggedBack.contains(id.toUpper()); }
    // Where a character is drawn now (overlay coordinates): its box and its peek, mid-slide included.
    QRectF shownBox(const QString &id) const;
    double shownPeek(const QString &id) const;
    // A slide or a move is under way.
    bool animating() const { return _walks.running(); }
    // The bubble's text box of a character, as painted; none without a bubble.
    std::optional<QRectF> bubbleRect(const QString &id) const;

    // Builds at once (a change notification builds on the next turn of the event loop).
    void rebuild();

    // The actions of a character, as clicks and drags run them.
    void click(const QString &id);
    QCoro::Task<void> hugBack(Profile friendProfile);
    QCoro::Task<void> openQuickMenu(Profile friendProfile, QPointF position);
    void startDrag(const QString &id, const QRectF &box);
    void dragBy(QPointF delta);
    void drop(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _later();
    void _settle(const QString &id, QPointF pos);
    void _syncChildren();
    void _placeChildren();
    void _animate(const CompanionLayout::Character &c, double peek);
    // Where a character's view is painted, in this widget's coordinates, cut to the work area.
    QRectF _characterArea(const CompanionLayout::Character &c) const;
    void _characterChanged(const QString &id);
    QPointF _origin() const;
    QRectF _area() const;
    std::optional<Profile> _person(const QString &id) const;
    // The character under an overlay point, topmost first.
    const CompanionLayout::Character *_characterAt(QPointF point) const;
    void _paintBubble(QPainter &painter, const CompanionLayout::Character &c) const;
    QRectF _bubblePlace(const CompanionLayout::Character &c) const;

    Inputs _inputs;
    MotionServices _motion;
    ZorliListenable *_zorliListenable = nullptr;
    CompanionLayout _layout;
    QList<Profile> _people;
    QHash<QString, CharacterView *> _views;
    QHash<QString, HugBackButton *> _hugButtons;
    QHash<QString, MissedBadge *> _badges;
    QPointer<MiniChat> _miniChat;
    QPointer<ReminderPopups> _reminderPopups;
    QPointer<ZorliPanel> _zorliPanel;
    QPointer<QMenu> _menu;

    bool _menuOpen = false;
    std::optional<QString> _chatWith;
    QSet<QString> _huggedBack;
    QList<Timers::Id> _hugTimers;

    // The pointer: the character pressed, where, and whether it became a drag.
    std::optional<QString> _pressId;
    QPointF _pressPos;
    QPointF _lastPos;
    bool _dragged = false;

    CharacterMotion _walks;
    CharacterDrag _drag;
    bool _queued = false;
    bool _building = false;
    bool _disposed = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
