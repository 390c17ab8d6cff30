/*
 * Draws the companions and turns mouse input on them into clicks, drags and menus. rebuild()
 * gathers people, settings, feed events, reminders and drag state into one input, lets
 * CompanionLayout work out the places, brings the child widgets in line and tells the controller
 * which part of the overlay is wanted. Places are in overlay coordinates, while the widget may
 * cover just a part of the overlay: _origin() is added to mouse positions and taken off when
 * painting or placing children. Characters and bubbles are painted here; badges, hug buttons and
 * cards are real child widgets on top. Change signals go through _later(), which merges a burst
 * into one rebuild.
 */
#include "app/companion/views/companion_overlay.h"

#include "app/avatars/views/character_view.h"
#include "app/companion/companion_controller.h"
#include "app/companion/companion_feed.h"
#include "app/companion/views/hug_back_button.h"
#include "app/companion/views/mini_chat.h"
#include "app/companion/views/missed_badge.h"
#include "app/companion/views/zorli_panel.h"
#include "app/reminders/views/reminder_popups.h"
#include "app/services/reminder_center.h"
#include "app/state/app_state.h"
#include "app/ui/controls/menu.h"
#include "app/ui/theme.h"
#include "app/zorli/zorli_friends.h"
#include "zq_core/device_prefs.h"
#include "zq_motion/motion_budget.h"
#include "zq_zorli/zorli_listenable.h"
#include "zq_zorli/zorli_store.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

constexpr double kFrame = 1.0 / 60;
// Bubble text: width inside the box, padding and line limit.
constexpr double kBubblePad = 10;
// The last of these lines takes whatever text is left: two lines wrap freely and the third is
// shortened to fit.
constexpr int kBubbleLines = 3;
// The hug button's height and the gap above it are part of the height reported to the layout.
// bubbleRect() takes the same sum off again and _placeChildren() puts the button there, so the
// three must keep using these constants.
constexpr double kHugHeight = 28;
constexpr double kHugGap = 6;

// Used both to measure a bubble for the layout and to paint it. A different font in one of the two
// would break lines elsewhere and overflow the box.
QFont bubbleFont()
{
    QFont font = theme().font(TextStyle::note);
    font.setPointSizeF(12);
    font.setWeight(QFont::Medium);
    return font;
}

// The text cut into at most three centred lines, the last ending in an ellipsis when more was left.
QStringList bubbleLines(const QString &text, const QFont &font, double width)
{
    // Wraps the first lines with QTextLayout and stops where the last permitted line would begin.
    // Text that needs five lines gives two wrapped lines, then the whole rest goes through
    // elidedText(). Text that ends within two lines leaves lastStart at its end, so no third line
    // is added.
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // A single word wider than the bubble is broken inside the word instead of running out of the
    // box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is read, because setting it is what fills
        // the line.
        line.setLineWidth(width);
        if (lines.size() == kBubbleLines - 1) {
            lastStart = line.textStart();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        lastStart = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // simplified() turns line breaks in the rest into spaces, so the elided remainder is one line.
    // A rest that already fits comes back without an ellipsis.
    if (lines.size() == kBubbleLines - 1 && lastStart < text.size())
        lines << QFontMetrics(font).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, int(width));
    return lines;
}

} // namespace

// _walks and _drag take their timers from _motion, so it has to be declared ahead of them. The
// drag reaches the overlay through four hooks: the current origin, whether a dropped place settles
// at once, storing the place, and rebuilding.
CompanionOverlay::CompanionOverlay(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _motion(_inputs.motion ? *_inputs.motion : MotionServices::system())
    , _walks(_motion.clock, _motion.timers, kFrame, kMoveSeconds, kPeekSeconds)
    , _drag(_motion.timers, _inputs.settleDelay,
            CharacterDrag::Hooks{[this] { return _origin(); },
                                 [this](QPointF pos) {
                                     return CompanionLayout::settlesAtOnce(QRectF(pos, QSizeF(_layout.width, _layout.height)), _area());
                                 },
                                 [this](const QString &id, QPointF pos) { _settle(id, pos); }, [this] { rebuild(); }})
{
    // During a walk the drawn places change but the layout does not, so a frame moves the children
    // and repaints without a rebuild.
    _walks.onFrame = [this] {
        _placeChildren();
        update();
    };
    setAccessibleName(QStringLiteral("Desktop companions"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events come only while a button is held, and the open-hand cursor
    // over a character would not appear.
    setMouseTracking(true);
    if (parent)
        setGeometry(parent->rect());
    // A listenable that was passed in is preferred. One made here from the store is a child of the
    // overlay and goes with it. With neither, the pointer stays null and no assistant panel is
    // created.
    _zorliListenable = _inputs.zorliListenable;
    if (!_zorliListenable && _inputs.zorli)
        _zorliListenable = new ZorliListenable(*_inputs.zorli, this);

    const auto later = [this] { _later(); };
    if (CompanionController *controller = _inputs.controller) {
        // Both callbacks read _layout at the time of the call and work in overlay coordinates.
        // They capture this, which is why the destructor empties them.
        controller->hitTest = [this](QPointF point) {
            return std::any_of(_layout.hitRects.cbegin(), _layout.hitRects.cend(),
                               [point](const QRectF &r) { return r.contains(point); });
        };
        controller->interactiveRegion = [this] { return _layout.hitRects; };
        connect(controller, &CompanionController::changed, this, later);
        connect(controller, &CompanionController::workAreaChanged, this, later);
        // Bubbles keep clear of the panel where it now is.
        connect(controller, &CompanionController::panelRectChanged, this, later);
        // The content keeps its screen place at once when the covered part moves.
        connect(controller, &CompanionController::viewChanged, this, [this] {
            // The children are placed relative to _origin(), which has just changed. Waiting for
            // the queued rebuild would show them shifted until it runs.
            _placeChildren();
            update();
            _later();
        });
    }
    if (_inputs.state)
        connect(_inputs.state, &AppState::changed, this, later);
    if (_inputs.devicePrefs)
        connect(_inputs.devicePrefs, &DevicePrefs::changed, this, later);
    if (_inputs.feed)
        connect(_inputs.feed, &CompanionFeed::changed, this, later);
    if (_zorliListenable)
        connect(_zorliListenable, &ZorliListenable::changed, this, later);
    if (_inputs.reminders)
        connect(_inputs.reminders, &ReminderCenter::changed, this, later);
    // Run directly, not queued, so the layout and the child widgets exist when the constructor
    // returns.
    rebuild();
}

CompanionOverlay::~CompanionOverlay()
{
    // Set first: the calls below may make the controller report a change, and _later() and
    // rebuild() must then do nothing. Ending _lifetime tells hugBack() and openQuickMenu(), if
    // they are still waiting, not to touch the overlay when they go on.
    _disposed = true;
    _lifetime.end();
    if (CompanionController *controller = _inputs.controller) {
        controller->hitTest = {};
        controller->interactiveRegion = {};
        // A drag or an open quick menu may still hold the controller's dragging state, and nobody
        // else here would release it afterwards.
        controller->setDragging(false);
    }
    for (Timers::Id id : std::as_const(_hugTimers))
        _motion.timers.cancel(id);
    if (_menu)
        _menu->deleteLater();
}

void CompanionOverlay::_later()
{
    // Several signals before control returns to the event loop give one rebuild. _queued is
    // cleared before rebuild() runs, so a change reported during it queues another instead of
    // being lost.
    if (_queued || _disposed)
        return;
    _queued = true;
    QMetaObject::invokeMethod(this, [this] {
        _queued = false;
        rebuild();
    }, Qt::QueuedConnection);
}

QPointF CompanionOverlay::_origin() const
{
    // The overlay point that lies at the widget's top left corner. With a view starting at (800,
    // 600), a character at (850, 620) is drawn at (50, 20) in the widget. Without a view the two
    // coordinate systems are the same.
    const CompanionController *controller = _inputs.controller;
    return controller && controller->view() ? controller->view()->topLeft() : QPointF(0, 0);
}

QRectF CompanionOverlay::_area() const
{
    // The work area wins, then the whole overlay's size. The widget's own size is the last resort,
    // since with a view it may be just a part of the overlay.
    const CompanionController *controller = _inputs.controller;
    QSizeF size = QSizeF(this->size());
    if (controller && controller->overlaySize())
        size = *controller->overlaySize();
    if (controller && controller->workArea())
        return *controller->workArea();
    return QRectF(QPointF(0, 0), size);
}

std::optional<Profile> CompanionOverlay::_person(const QString &id) const
{
    // `id` must already be in upper case; only the stored side is converted here. The result is a
    // copy, so it stays valid when a rebuild refills _people.
    for (const Profile &p : _people)
        if (p.id().toUpper() == id)
            return p;
    return std::nullopt;
}

void CompanionOverlay::rebuild()
{
    // _building stops a second rebuild from starting inside this one, while _people and _layout
    // are half replaced. State and device settings are required; feed, reminders and controller
    // are optional.
    if (_building || _disposed || !_inputs.state || !_inputs.devicePrefs)
        return;
    _building = true;
    const AppState &state = *_inputs.state;
    const DeviceSettings settings = _inputs.devicePrefs->settings();
    CompanionController *controller = _inputs.controller;

    // The people: friends first, then the user when their own character is wanted.
    _people.clear();
    const QSet<QString> active = _inputs.feed ? _inputs.feed->activeIds() : QSet<QString>();
    _people = CompanionFeed::companionsToShow(active, state.friends(), settings);
    std::optional<QString> own;
    if (state.snapshot() && !state.snapshot()->profile.id().isEmpty()) {
        own = state.snapshot()->profile.id().toUpper();
        const bool mineHasEvent = _inputs.feed && _inputs.feed->eventFor(*own).has_value();
        if (CompanionFeed::showMine(mineHasEvent, settings))
            _people.append(state.snapshot()->profile);
    }

    CompanionLayout::Inputs in;
    in.area = _area();
    in.dockEdge = controller ? controller->dockEdge() : DockEdge::bottom;
    in.avatarScale = settings.avatarScale();
    in.peekWhenIdle = settings.peekWhenIdle();
    in.privatePreview = state.snapshot() && state.snapshot()->profile.privatePreview();
    const bool zorliEnabled = _inputs.zorli && _inputs.zorli->enabled();
    in.assistantOpen = controller && controller->zorliOpen() && zorliEnabled;
    in.hugGesture = state.catalogue().gesture(QStringLiteral("hug")).has_value();
    in.draggingId = _drag.carried();
    in.dragPos = _drag.position();
    in.moved = _drag.dropped();
    in.chatWith = _chatWith;
    in.panelOpen = controller && controller->panelOpen();
    in.menuOpen = _menuOpen;
    // panelOpen can be true only with a controller, so the pointer needs no further test.
    if (in.panelOpen)
        in.panel = controller->panelRect();
    // The height callback must wrap at the width that _paintBubble() uses later, the box less the
    // padding on both sides. With a line spacing of 15, two lines need 2 * 15 + 14 = 44, and 44 +
    // 6 + 28 = 78 with the hug button below.
    const double bubbleWidth = CompanionLayout::bubbleWidth(CompanionLayout::kBaseSize * in.avatarScale);
    in.bubbleHeight = [bubbleWidth](const QString &text, bool hugBack) {
        const QFont font = bubbleFont();
        const qsizetype lines = bubbleLines(text, font, bubbleWidth - 2 * kBubblePad).size();
        return double(lines) * QFontMetricsF(font).lineSpacing() + 2 * 7 + (hugBack ? kHugGap + kHugHeight : 0);
    };
    const QList<CompanionEvent> arrivals = _inputs.feed ? _inputs.feed->events() : QList<CompanionEvent>();
    if (_inputs.reminders) {
        in.dueReminders = int(_inputs.reminders->due().size());
        in.reminderResult = _inputs.reminders->say().has_value();
    }
    for (const Profile &p : std::as_const(_people)) {
        CompanionLayout::Person person;
        person.id = p.id().toUpper();
        person.me = own && person.id == *own;
        if (_inputs.feed) {
            if (const std::optional<CompanionEvent> event = _inputs.feed->eventFor(person.id)) {
                person.hasEvent = true;
                person.eventText = event->text;
                person.gestureMessage = event->gesture.message;
                // The loop runs on to the end, so a person with several events gets the position
                // of the last one. Events from A, B and A give A the arrival 2 and B the arrival
                // 1.
                for (qsizetype k = 0; k < arrivals.size(); ++k)
                    if (arrivals.at(k).personId == person.id)
                        person.arrival = int(k);
            }
        }
        // Keys may differ from the id in case, so matching ones are added up: two missed under
        // "ab" and one under "AB" make three.
        for (auto it = state.missed().cbegin(); it != state.missed().cend(); ++it)
            if (it.key().toUpper() == person.id)
                person.missed += int(it.value().size());
        if (const std::optional<DockPlacement> spot = settings.spotFor(person.id))
            in.spots.insert(person.id, *spot);
        in.people.append(person);
    }
    _layout = CompanionLayout::of(in);
    _syncChildren();
    // Cleared before the controller is told about the new layout. If that leads back into
    // rebuild() or _placeChildren(), they find a complete layout and are not turned away.
    _building = false;
    if (controller) {
        controller->setView(_layout.wanted);
        controller->contentChanged();
    }
    update();
}

void CompanionOverlay::_syncChildren()
{
    // Creates the widgets the new layout calls for, updates those that stay and deletes those it
    // has no place for. Widgets are kept across rebuilds under the upper-case id, so a character
    // is not made anew at each change.
    const AppState &state = *_inputs.state;
    const DeviceSettings settings = _inputs.devicePrefs->settings();
    const bool reduced = settings.reduceMotion() || _inputs.platformReducesMotion;
    QSet<QString> present;
    for (int i = 0; i < _layout.characters.size(); ++i) {
        const CompanionLayout::Character &c = _layout.characters.at(i);
        // Pairs the two lists by index. This holds as long as the layout returns its characters in
        // the order and number of the people it was given.
        const Profile &p = _people.at(i);
        present.insert(c.id);
        std::optional<Gesture> gesture;
        if (_inputs.feed)
            if (const std::optional<CompanionEvent> event = _inputs.feed->eventFor(c.id))
                gesture = event->gesture;
        CharacterView::Values values;
        values.profile = p;
        values.gesture = gesture;
        values.size = _layout.size;
        values.reduced = reduced;
        values.mirrored = c.me;
        values.peeking = c.peek;
        // An offline friend rests, except while being carried. The user's own character is never
        // set to rest.
        values.resting = !c.me && !p.online() && _drag.carried() != c.id;
        CharacterView *view = _views.value(c.id);
        if (!view) {
            view = new CharacterView(values, _motion, this);
            view->setObjectName(QStringLiteral("character-") + c.id);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The overlay paints it turned; the widget itself stays out of sight.
            view->move(-100000, -100000);
            // Captures the id rather than a pointer to the layout's character, because a rebuild
            // replaces the whole list.
            connect(view, &CharacterView::pictureChanged, this, [this, id = c.id] { _characterChanged(id); });
            _views.insert(c.id, view);
            view->show();
        } else {
            // Most rebuilds have other causes than this character, so the values are passed on
            // only when one of them differs. Profiles are compared through their JSON form.
            const CharacterView::Values &old = view->values();
            if (old.profile.toJson() != values.profile.toJson() || old.gesture != values.gesture
                || old.size != values.size || old.reduced != values.reduced || old.mirrored != values.mirrored
                || old.peeking != values.peeking || old.resting != values.resting)
                view->setValues(values);
        }
        _animate(c, c.peek ? CompanionLayout::kPeek : 0);

        if (c.missed > 0) {
            MissedBadge *badge = _badges.value(c.id);
            if (!badge) {
                badge = new MissedBadge(this);
                _badges.insert(c.id, badge);
                badge->show();
            }
            badge->setCount(c.missed);
        } else if (MissedBadge *badge = _badges.take(c.id)) {
            // take() has already removed the entry, so no pointer to the deleted badge stays
            // behind for _placeChildren().
            delete badge;
        }

        if (c.bubbleBox) {
            HugBackButton *button = _hugButtons.value(c.id);
            if (!button) {
                button = new HugBackButton(_motion.timers, this);
                button->setObjectName(QStringLiteral("hug-") + c.id);
                const QString id = c.id;
                // The person is looked up at the moment of the click, so the current profile is
                // used, and nothing happens if the friend has left.
                connect(button, &QAbstractButton::clicked, this, [this, id] {
                    if (const std::optional<Profile> p = _person(id))
                        hugBack(*p);
                });
                _hugButtons.insert(c.id, button);
                button->show();
            }
            button->setSent(_huggedBack.contains(c.id));
        } else if (HugBackButton *button = _hugButtons.take(c.id)) {
            delete button;
        }
    }
    // Drops whoever is no longer in the layout, together with the walk, badge and hug button.
    // take() gives null where there is no such widget, and deleting null does nothing. erase()
    // returns the next entry, so the loop must not advance by itself after it.
    for (auto it = _views.begin(); it != _views.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        _walks.forget(it.key());
        delete _badges.take(it.key());
        delete _hugButtons.take(it.key());
        it = _views.erase(it);
    }

    // The mini chat of the friend it was opened for; the card goes when the friend leaves.
    const std::optional<Profile> chatFriend = _layout.miniChat && _chatWith ? _person(*_chatWith) : std::nullopt;
    // Opening a chat with B while A's card shows sets _chatWith to B. The card for A is deleted
    // here and the one for B is made just below, in the same pass.
    if (_miniChat && (!chatFriend || _miniChat->friendProfile().id().toUpper() != *_chatWith)) {
        delete _miniChat;
        _miniChat = nullptr;
    }
    if (chatFriend && !_miniChat) {
        const QString id = chatFriend->id();
        // These callbacks are handed to the card itself. They queue the rebuild because running it
        // at once would delete the card while its own code is still on the stack.
        const auto close = [this] {
            _chatWith.reset();
            _later();
        };
        const auto open = [this, id] {
            // The friend is selected before the app opens, so the app comes up with that choice
            // made. `id` keeps the profile's own spelling here, unlike the upper-case keys used
            // inside the overlay.
            _chatWith.reset();
            _inputs.state->select(id);
            if (_inputs.controller)
                _inputs.controller->openApp();
            _later();
        };
        _miniChat = new MiniChat(*_inputs.state, *chatFriend, _inputs.reminders, close, open, this);
        _miniChat->setObjectName(QStringLiteral("chat-") + *_chatWith);
        _miniChat->show();
    }

    // The popups live exactly as long as the layout has a place for them and a reminder centre
    // exists to create them from.
    if (_layout.reminders && _inputs.reminders && !_reminderPopups) {
        _reminderPopups = new ReminderPopups(*_inputs.reminders, state, _motion, this);
        _reminderPopups->show();
    } else if (!_layout.reminders && _reminderPopups) {
        delete _reminderPopups;
        _reminderPopups = nullptr;
    }

    if (_layout.assistant && _zorliListenable && !_zorliPanel) {
        AppState *appState = _inputs.state;
        CompanionController *controller = _inputs.controller;
        // The friends are fetched through a function, so the panel can ask for the current list.
        // The close callback just clears the controller's flag; the panel is deleted by a later
        // rebuild whose layout has no place for it.
        _zorliPanel = new ZorliPanel(
            *_zorliListenable, [appState] { return zorliFriends(*appState); },
            [controller] {
                if (controller)
                    controller->setZorliOpen(false);
            },
            _inputs.reminders, this);
        _zorliPanel->show();
    } else if (!_layout.assistant && _zorliPanel) {
        delete _zorliPanel;
        _zorliPanel = nullptr;
    }
    _placeChildren();
}

void CompanionOverlay::_animate(const CompanionLayout::Character &c, double peek)
{
    // A carried friend follows at once; others walk to their new place.
    const bool reduced = _inputs.devicePrefs->settings().reduceMotion() || _inputs.platformReducesMotion;
    _walks.aim(c.id, c.box, peek, _drag.carried() == c.id || reduced, reduced);
}

QRectF CompanionOverlay::shownBox(const QString &id) const
{
    // The place at this moment of a walk, which can differ from the layout's target in c.box.
    // Painting and badges use this one, so they stay together on the way.
    return _walks.box(id.toUpper());
}

double CompanionOverlay::shownPeek(const QString &id) const
{
    return _walks.peek(id.toUpper());
}

QRectF CompanionOverlay::_bubblePlace(const CompanionLayout::Character &c) const
{
    // The bubble's content: the text box and, below it, the hug button.
    return c.bubblePlace.value_or(QRectF());
}

std::optional<QRectF> CompanionOverlay::bubbleRect(const QString &id) const
{
    // The place covers text and hug button together, so the button's share is cut off at the
    // bottom: a place 78 high with a button leaves a text box of 44. There is no result for an
    // unknown person or one without bubble text.
    for (const CompanionLayout::Character &c : _layout.characters) {
        if (c.id != id.toUpper() || c.bubble.isEmpty())
            continue;
        const QRectF place = _bubblePlace(c);
        const double below = c.hugBack ? kHugGap + kHugHeight : 0;
        return place.adjusted(0, 0, 0, -below);
    }
    return std::nullopt;
}

void CompanionOverlay::_placeChildren()
{
    // Runs for animation frames, view changes and rebuilds alike. It moves existing widgets from
    // _layout and the walks, and never creates or deletes one.
    const QPointF origin = _origin();
    for (const CompanionLayout::Character &c : std::as_const(_layout.characters)) {
        if (MissedBadge *badge = _badges.value(c.id)) {
            // On the part of the character that is out, so it never floats above a peeking head.
            QRectF box = shownBox(c.id);
            const double f = shownPeek(c.id);
            // Slides the box out through its own edge by the peeked part, then cuts it to the
            // area. A box from 500 to 600 at the bottom edge with a peek of 0.5 moves to 550 to
            // 650, and the cut leaves 550 to 600, the half that shows. Floating characters are not
            // cut.
            switch (c.edge) {
            case DockEdge::bottom: box.translate(0, f * box.height()); break;
            case DockEdge::top: box.translate(0, -f * box.height()); break;
            case DockEdge::left: box.translate(-f * box.width(), 0); break;
            case DockEdge::right: box.translate(f * box.width(), 0); break;
            }
            if (!c.floating)
                box = box.intersected(_area());
            box.translate(-origin);
            // The margin is taken off on both axes, so what the badge draws that far inside its
            // widget ends 2 from the right edge and starts 2 below the top.
            const int m = MissedBadge::kMargin;
            badge->move(qRound(box.right() - 2 - MissedBadge::kDiameter - m), qRound(box.top() + 2 - m));
            badge->raise();
        }
        if (HugBackButton *button = _hugButtons.value(c.id)) {
            const QRectF place = _bubblePlace(c).translated(-origin);
            const QSize hint = button->sizeHint();
            // The button's bottom meets the bottom of the bubble's place, so it fills exactly the
            // strip reserved below the text.
            button->setGeometry(qRound(place.center().x() - hint.width() / 2.0), qRound(place.bottom() - kHugHeight),
                                hint.width(), int(kHugHeight));
            button->raise();
        }
    }
    // The raise() calls also set the stacking: the mini chat comes above badges and hug buttons,
    // the reminders above the chat, and the assistant panel on top.
    if (_miniChat && _layout.miniChat) {
        _miniChat->move((_layout.miniChat->topLeft() - origin).toPoint());
        _miniChat->raise();
    }
    if (_reminderPopups && _layout.reminders) {
        const QRectF r = _layout.reminders->translated(-origin);
        // The size has to follow the current content before it is read. Aligning to the bottom of
        // the place makes taller popups grow upwards.
        _reminderPopups->adjustSize();
        const QSize hint = _reminderPopups->size();
        _reminderPopups->move(qRound(r.center().x() - hint.width() / 2.0), qRound(r.bottom() - hint.height()));
        _reminderPopups->raise();
    }
    if (_zorliPanel && _layout.assistant) {
        _zorliPanel->move((_layout.assistant->topLeft() - origin).toPoint());
        _zorliPanel->raise();
    }
}

CharacterView *CompanionOverlay::character(const QString &id) const
{
    // Widgets are stored under upper-case ids, so these lookups accept any case and give null when
    // the person has no such widget.
    return _views.value(id.toUpper());
}

HugBackButton *CompanionOverlay::hugButton(const QString &id) const
{
    return _hugButtons.value(id.toUpper());
}

MiniChat *CompanionOverlay::miniChat() const
{
    return _miniChat;
}

ReminderPopups *CompanionOverlay::reminderPopups() const
{
    return _reminderPopups;
}

ZorliPanel *CompanionOverlay::assistantPanel() const
{
    return _zorliPanel;
}

QMenu *CompanionOverlay::quickMenu() const
{
    return _menu;
}

MissedBadge *CompanionOverlay::badge(const QString &id) const
{
    return _badges.value(id.toUpper());
}

void CompanionOverlay::resizeEvent(QResizeEvent *)
{
    // The widget's size enters the layout only while the controller gives neither a work area nor
    // an overlay size.
    _later();
}

QRectF CompanionOverlay::_characterArea(const CompanionLayout::Character &c) const
{
    const CharacterView *view = _views.value(c.id);
    if (!view)
        return {};
    // The view as paintEvent places it: turned about its box's centre, slid by its peek.
    const QRectF box = shownBox(c.id);
    // The same placement as in paintEvent(), worked out as a rectangle; change the two together.
    // The view stands on the bottom of its box and may be taller. With a box height of 100, a view
    // of 140 and no peek, top is 50 - 140 = -90, so the view ends at +50, the bottom of the box. A
    // peek of 0.5 moves it 50 further.
    const double h = _layout.height;
    const double top = h / 2 + shownPeek(c.id) * h - view->height();
    QTransform turn;
    turn.translate(box.center().x(), box.center().y());
    turn.rotate(90.0 * c.quarterTurns);
    const QRectF drawn = turn.mapRect(QRectF(-view->width() / 2.0, top, view->width(), view->height()));
    return drawn.intersected(_area()).translated(-_origin());
}

void CompanionOverlay::_characterChanged(const QString &id)
{
    // A resting character's frame stays inside its view, so only its own place is painted again
    // (a full-screen overlay repainted twelve times a second for a blink costs the whole window);
    // a gesture's symbols fly about it, so then everything is.
    for (const CompanionLayout::Character &c : std::as_const(_layout.characters)) {
        if (c.id != id)
            continue;
        const CharacterView *view = _views.value(id);
        // Leaves the loop for the full update below, which also serves an id that is not in the
        // layout.
        if (!view || view->values().gesture)
            break;
        // The extra pixel on each side takes in smoothed edges. paintEvent() widens its test by
        // the same amount, so the character is not skipped in the region asked for here.
        update(_characterArea(c).toAlignedRect().adjusted(-1, -1, 1, 1));
        return;
    }
    update();
}

void CompanionOverlay::paintEvent(QPaintEvent *event)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // From here on, drawing is in overlay coordinates.
    painter.translate(-_origin());

    // The characters, cut at the work area's edges (a peeking one is half behind its edge).
    painter.save();
    // The clip holds for the characters alone; the restore() after the loop lifts it before
    // bubbles and shadows are drawn.
    painter.setClipRect(_area());
    const double h = _layout.height;
    for (const CompanionLayout::Character &c : std::as_const(_layout.characters)) {
        const CharacterView *view = _views.value(c.id);
        // Characters outside the part being repainted are skipped, so one blink does not redraw
        // the others.
        if (!view || !event->region().intersects(_characterArea(c).toAlignedRect().adjusted(-1, -1, 1, 1)))
            continue;
        const QRectF box = shownBox(c.id);
        const double peek = shownPeek(c.id);
        painter.save();
        // Moving to the centre first makes the turn go about the box's middle. Qt turns clockwise,
        // so one quarter turn points the feet to the left. The slide comes after the turn and
        // therefore always runs in the direction of the feet.
        painter.translate(box.center());
        painter.rotate(90.0 * c.quarterTurns);
        // Upright, the feet are at the bottom: the peek slides it down, out of its edge.
        painter.translate(-view->width() / 2.0, -h / 2 + peek * h + (h - view->height()));
        view->paintCharacter(painter);
        painter.restore();
    }
    painter.restore();

    // Soft shadows under the cards, then the bubbles.
    const auto shadow = [&painter, &t](const QRectF &card) {
        // Six faint rectangles, each one pixel larger than the last and all dropped by 3, add up
        // to a soft edge. Where all six overlap the shade reaches about 1 - 0.965^6 = 0.19, and
        // the outermost rim has 0.035. The card is a child widget and paints over the middle.
        QColor shade = t.scrim();
        painter.setPen(Qt::NoPen);
        for (int i = 1; i <= 6; ++i) {
            shade.setAlphaF(0.035f);
            painter.setBrush(shade);
            painter.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), t.radius.card + i, t.radius.card + i);
        }
    };
    // The user's own bubble first: where neighbours' bubbles meet, a friend's arrival is in front.
    for (const bool mine : {true, false})
        for (const CompanionLayout::Character &c : std::as_const(_layout.characters))
            if (!c.bubble.isEmpty() && c.me == mine)
                _paintBubble(painter, c);
    if (_miniChat && _layout.miniChat)
        shadow(*_layout.miniChat);
    if (_zorliPanel && _layout.assistant)
        shadow(_layout.assistant->adjusted(0, 0, 0, -ZorliPanel::kFoot));
}

void CompanionOverlay::_paintBubble(QPainter &painter, const CompanionLayout::Character &c) const
{
    const Theme &t = theme();
    const std::optional<QRectF> box = bubbleRect(c.id);
    if (!box)
        return;
    const QFont font = bubbleFont();
    // Breaks the text again with the font and inner width that the layout's height was measured
    // with, so the lines fill the box exactly.
    const QStringList lines = bubbleLines(c.bubble, font, box->width() - 2 * kBubblePad);
    QColor fill = t.toastBackground();
    fill.setAlphaF(0.9f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(*box, 14, 14);
    painter.setFont(font);
    painter.setPen(t.onToast());
    const double line = QFontMetricsF(font).lineSpacing();
    for (int i = 0; i < lines.size(); ++i) {
        // The first row starts 7 below the top, matching the 7 above and below in the measured
        // height. With a line spacing of 15 the second row starts at 22.
        const QRectF row(box->left() + kBubblePad, box->top() + 7 + i * line, box->width() - 2 * kBubblePad, line);
        // Friends' words are drawn as they are: never markup.
        painter.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(i));
    }
}

const CompanionLayout::Character *CompanionOverlay::_characterAt(QPointF point) const
{
    // Searched from the end because later characters are painted over earlier ones, so the one in
    // front gets the mouse. The pointer leads into _layout and is dead after the next rebuild.
    for (auto it = _layout.characters.crbegin(); it != _layout.characters.crend(); ++it)
        if (it->visible.contains(point))
            return &*it;
    return nullptr;
}

void CompanionOverlay::click(const QString &rawId)
{
    const QString id = rawId.toUpper();
    const std::optional<Profile> person = _person(id);
    if (!person)
        return;
    // The user's own character toggles the assistant, or opens the app when the assistant is off.
    // A friend with missed items plays those and leaves the chat as it is; otherwise the click
    // opens or closes that friend's mini chat.
    const AppState &state = *_inputs.state;
    const bool me = state.snapshot() && state.snapshot()->profile.id().toUpper() == id;
    CompanionController *controller = _inputs.controller;
    if (me) {
        if (_inputs.zorli && _inputs.zorli->enabled()) {
            if (controller)
                controller->setZorliOpen(!controller->zorliOpen());
        } else if (controller) {
            controller->openApp();
        }
        return;
    }
    for (auto it = state.missed().cbegin(); it != state.missed().cend(); ++it) {
        if (it.key().toUpper() == id && !it.value().isEmpty()) {
            _inputs.state->playMissed(person->id());
            return;
        }
    }
    // Clicking the friend whose chat is open clears it. Clicking another friend moves the single
    // chat there.
    _chatWith = _chatWith == id ? std::nullopt : std::optional<QString>(id);
    rebuild();
}

QCoro::Task<void> CompanionOverlay::hugBack(Profile friendProfile)
{
    // The friend is marked as hugged before the send starts, so the button shows it at once and a
    // second click is turned away while the first is under way. The profile is taken by value
    // because the coroutine outlives the caller's copy.
    const QString id = friendProfile.id().toUpper();
    const std::optional<Gesture> hug = _inputs.state->catalogue().gesture(QStringLiteral("hug"));
    if (!hug || _huggedBack.contains(id))
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    _huggedBack.insert(id);
    rebuild();
    const bool ok = co_await _inputs.state->send(friendProfile, *hug);
    // The overlay may have been destroyed during the wait. The token is a local copy, so it can be
    // asked without touching any member.
    if (!alive.alive())
        co_return;
    // A failed send takes the mark back at once, so the hug can be tried again.
    if (!ok) {
        _huggedBack.remove(id);
        rebuild();
    }
    _hugTimers.append(_motion.timers.singleShot(kHugResetSeconds, [this, id, alive] {
        if (!alive.alive())
            return;
        _huggedBack.remove(id);
        rebuild();
    }));
}

QCoro::Task<void> CompanionOverlay::openQuickMenu(Profile friendProfile, QPointF position)
{
    CompanionController *controller = _inputs.controller;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Goes into the layout's input, and the dragging state goes to the controller. Both stay until
    // the scope guard below releases them.
    _menuOpen = true;
    if (controller)
        controller->setDragging(true);
    // Kept in overlay coordinates across the change of view. A click at (50, 20) with the origin
    // at (800, 600) is the point (850, 620). If the view is then dropped, the origin is (0, 0) and
    // the widget point becomes (850, 620), the same place on the screen.
    const QPointF at = position + _origin();
    rebuild();
    if (controller) {
        // Asked for after rebuild(), which hands the controller the layout's own wanted view.
        controller->setView(std::nullopt);
        controller->check();
    }
    // After the window grew, the same overlay point is at another place of the widget.
    const QPoint global = mapToGlobal((at - _origin()).toPoint());
    const AppState &state = *_inputs.state;
    auto *menu = new Menu(this);
    menu->setObjectName(QStringLiteral("quick-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The value travels with the action and decides the step after the menu closes: "open" is
    // handled on its own, and the others are ids looked up in the gesture catalogue.
    const auto row = [menu](const QString &label, const QString &value) {
        QAction *action = menu->addAction(label);
        action->setData(value);
        return action;
    };
    // The friend's name goes in as typed: a menu row shows no markup, and "&" stays an ampersand.
    QString name = state.displayName(friendProfile);
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    row(tr("Wave to ") + name, QStringLiteral("wave"));
    row(tr("Send a hug ♡"), QStringLiteral("hug"));
    menu->addSeparator();
    row(tr("Open chat"), QStringLiteral("open"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 36px; padding: 6px 18px; }"));
    _menu = menu;
    // Shared between the menu's handler and this coroutine. It stays empty when the menu is
    // dismissed without a choice.
    auto chosen = std::make_shared<QString>();
    // Not the menu's child: a menu closed for good goes away before the timer would fire.
    auto *done = new QTimer(this);
    // A zero interval puts the end of the wait behind the current event. Whichever of triggered
    // and aboutToHide comes first, the choice is stored before the coroutine goes on, and starting
    // the timer twice still gives one timeout.
    done->setSingleShot(true);
    done->setInterval(0);
    connect(menu, &QMenu::triggered, done, [chosen, done](QAction *action) {
        *chosen = action->data().toString();
        done->start();
    });
    connect(menu, &QMenu::aboutToHide, done, [done] { done->start(); });
    menu->popup(global);
    // Last, after the chosen step and also when it failed: the window keeps taking clicks and
    // covers the whole overlay until the step is over.
    QPointer<CompanionController> owner(controller);
    auto finish = qScopeGuard([this, owner, alive] {
        // The controller is released even when the overlay has gone. What follows uses members and
        // needs the token first.
        if (owner)
            owner->setDragging(false);
        if (!alive.alive())
            return;
        _menuOpen = false;
        rebuild();
    });
    co_await qCoro(done, &QTimer::timeout);
    // The timer is a child of the overlay, so it too may be gone and is touched only after this
    // test.
    if (!alive.alive())
        co_return;
    done->deleteLater();
    const QString value = *chosen;
    if (_menu) {
        _menu->close();
        _menu = nullptr;
    }
    if (value == QLatin1String("open")) {
        _inputs.state->select(friendProfile.id());
        if (controller)
            co_await controller->openApp();
        co_return;
    }
    // An empty value means the menu was dismissed. A gesture missing from the catalogue sends
    // nothing.
    if (!value.isEmpty()) {
        if (const std::optional<Gesture> gesture = state.catalogue().gesture(value))
            co_await _inputs.state->send(friendProfile, *gesture);
    }
}

void CompanionOverlay::startDrag(const QString &rawId, const QRectF &box)
{
    CompanionController *controller = _inputs.controller;
    // The controller learns of the drag before the view changes, and the view is dropped so the
    // character can be carried over the whole overlay. The drag starts from the box's corner, and
    // dragBy() adds the mouse's steps to it.
    if (controller)
        controller->setDragging(true);
    _drag.start(rawId.toUpper(), box.topLeft());
    if (controller)
        controller->setView(std::nullopt);
    rebuild();
}

void CompanionOverlay::dragBy(QPointF delta)
{
    _drag.moveBy(delta);
}

void CompanionOverlay::drop(const QString &rawId)
{
    // The pointer is let go first. The drag then hands the final place to _settle() through its
    // hook.
    if (_inputs.controller)
        _inputs.controller->setDragging(false);
    _drag.drop(rawId.toUpper());
}

void CompanionOverlay::_settle(const QString &id, QPointF pos)
{
    if (_disposed)
        return;
    // Turns the free position into a placement by snapping the character's box within the area. It
    // is stored under the same upper-case id that rebuild() looks up with spotFor(), so the next
    // layout puts the friend there.
    const QRectF area = _area();
    const DockPlacement placement = snapDock(Box{area.x(), area.y(), area.width(), area.height()},
                                             Box{pos.x(), pos.y(), _layout.width, _layout.height});
    _inputs.devicePrefs->update(_inputs.devicePrefs->settings().withSpot(id, placement));
    rebuild();
}

void CompanionOverlay::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->position() + _origin();
    const CompanionLayout::Character *c = _characterAt(point);
    if (!c) {
        // A press beside the characters is passed on to the parent widget.
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The user's own character has no quick menu. openQuickMenu() rebuilds before its first
        // wait, so `c` must not be used after the call; the profile was copied for that reason.
        if (!c->me)
            if (const std::optional<Profile> p = _person(c->id))
                openQuickMenu(*p, event->position());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A press alone does nothing yet: the move and release handlers decide between drag and click.
    // The id is kept instead of the pointer because a rebuild may come in between.
    _pressId = c->id;
    _pressPos = event->position();
    _lastPos = event->position();
    _dragged = false;
}

void CompanionOverlay::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressId) {
        const bool over = _characterAt(event->position() + _origin()) != nullptr;
        setCursor(over ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    if (!_dragged) {
        // Small jitters stay a click. _lastPos is left at the press point meanwhile, so the first
        // step makes up for the distance: with a threshold of 10, moves to 4 and then 11 give a
        // first delta of 11 and the character does not lag behind the pointer.
        if ((event->position() - _pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        _dragged = true;
        setCursor(Qt::ClosedHandCursor);
        // Copies: starting a drag rebuilds the layout, which frees the character being read.
        std::optional<std::pair<QString, QRectF>> pressed;
        for (const CompanionLayout::Character &c : std::as_const(_layout.characters))
            if (c.id == *_pressId)
                pressed.emplace(c.id, c.box);
        if (pressed)
            startDrag(pressed->first, pressed->second);
    }
    const QPointF delta = event->position() - _lastPos;
    _lastPos = event->position();
    dragBy(delta);
}

void CompanionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressId || event->button() != Qt::LeftButton)
        return;
    // The press is copied and cleared before drop() or click() runs, since both can rebuild and
    // neither should find a press still in progress. A release after a drag only drops; it does
    // not count as a click as well.
    const QString id = *_pressId;
    _pressId.reset();
    setCursor(Qt::OpenHandCursor);
    if (_dragged) {
        _dragged = false;
        drop(id);
        return;
    }
    click(id);
}

} // namespace zq
