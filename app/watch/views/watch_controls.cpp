/*
 * Builds the row of playback, reaction and call controls and keeps it in line with the room.
 * Clicks go straight to the room or the watch center, and refresh() reads the state back into
 * icons, tips, enabled flags and visibility, so it has to run after the room changes. The slider
 * and the clock beside it share one optional drag value: while it is set it stands in for the
 * room's position, and releasing the mouse turns it into a seek. Icon changes and reaction pops
 * run on tweens, which are not started under reduced motion.
 */
#include "app/watch/views/watch_controls.h"

#include "app/ui/controls/flow_layout.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/ui/tween.h"
#include "app/watch/couch_text.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/screen_picker.h"
#include "app/watch/watch_center.h"
#include "zq_paint/easing.h"
#include "zq_watch/messages.h"
#include "zq_watch/room_player.h"
#include "zq_watch/watch_room.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

constexpr double switchSeconds = 0.2;
constexpr double popSeconds = 0.42;
// A fixed width keeps the other controls from shifting when the clock texts change length.
constexpr int timeLineWidth = 340;

} // namespace

// A circular control: an icon (or an emoji), a tooltip that is also its name, red-tinted on alert.
// An inert big button is drawn dimmed; small ones look the same and ignore taps.
class WatchControls::RoundButton : public QAbstractButton {
public:
    RoundButton(const CouchServices &services, int diameter, QWidget *parent)
        : QAbstractButton(parent), _services(services), _diameter(diameter),
          _switch(services.motion.clock, services.motion.timers, theme().motion.frame)
    {
        // A new icon grows from half its size.
        _switch.jump(1);
        _switch.onStep = [this](double) { update(); };
        setFixedSize(diameter, diameter);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void set(Icon icon, const QString &tip, bool alert = false)
    {
        // The first call finds `_shown` false and shows its icon at full size. Later a change such
        // as play to pause grows from 0.5 to 1, while a call with the same icon starts nothing, so
        // repeated refreshes do not restart the growth.
        if (_icon != icon && _shown && !_services.reduced)
            _switch.start(0.5, 1, switchSeconds, clamp01);
        _shown = true;
        _icon = icon;
        // paintEvent() prefers an emoji to the icon, so an old one would hide the icon just set.
        _emoji.clear();
        _alert = alert;
        setToolTip(tip);
        setAccessibleName(tip);
        update();
    }
    void setEmoji(const QString &emoji, const QString &tip)
    {
        _emoji = emoji;
        setToolTip(tip);
        setAccessibleName(tip);
        update();
    }
    Icon icon() const { return _icon; }
    bool alert() const { return _alert; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Of the diameters used here, 52 for play and 40 for the others, only play counts as big.
        // A big button always has the highlight face, so `_alert` does not change its colour.
        const bool big = _diameter > 48;
        const bool dim = big && !isEnabled();
        if (dim)
            painter.setOpacity(0.4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(big ? darkTheme().highlight() : (_alert ? darkTheme().dangerFace() : darkTheme().controlFace()));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (underMouse() && isEnabled()) {
            painter.setBrush(QColor(255, 255, 255, 0x22));
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (!_emoji.isEmpty()) {
            const QImage picture = emojiPicture(_emoji, 18, devicePixelRatioF());
            // The picture is measured in device pixels: one 36 wide with a ratio of 2 takes 18
            // units on the widget.
            QRectF box(QPointF(), QSizeF(picture.size()) / picture.devicePixelRatio());
            box.moveCenter(QRectF(rect()).center());
            painter.drawImage(box, picture);
            return;
        }
        // The icon grows about the button's centre; on the play button it goes from 13 to 26 px.
        const double side = (big ? 26.0 : 20.0) * _switch.value();
        const QPointF centre = QRectF(rect()).center();
        Icons::paintBold(painter, _icon, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                         big ? darkTheme().window() : darkTheme().ink());
    }
    // The hover tint depends on underMouse() at paint time, so entering and leaving each need a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    CouchServices _services;
    int _diameter;
    Icon _icon = Icon::playSolid;
    QString _emoji;
    bool _alert = false;
    bool _shown = false;
    Tween _switch;
};

// One of the six reactions: its emoji, popping on every tap.
class WatchControls::ReactionButton : public QAbstractButton {
public:
    ReactionButton(const CouchServices &services, const QString &emoji, QWidget *parent)
        : QAbstractButton(parent), _services(services), _emoji(emoji),
          _pop(services.motion.clock, services.motion.timers, theme().motion.frame)
    {
        _pop.onStep = [this](double) { update(); };
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QObject::tr("Send ") + emoji);
        setAccessibleName(QObject::tr("Send ") + emoji);
        // This handler only animates. Sending the reaction is a separate connection made by
        // WatchControls, so it also happens under reduced motion, and a new tap restarts the pop.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (!_services.reduced)
                _pop.start(0, 1, popSeconds, clamp01);
        });
    }

    double scale() const
    {
        if (!_pop.running())
            return 1;
        // Half a sine wave begins and ends at normal size: the tween's 0 gives 1, 0.5 gives 1.45
        // and 1 gives 1 again. At its peak a 22 px emoji is about 32 px, still inside the 40 px
        // button.
        return 1 + 0.45 * std::sin(std::numbers::pi * _pop.value());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage picture = emojiPicture(_emoji, 22, devicePixelRatioF());
        QRectF box(QPointF(), QSizeF(picture.size()) / picture.devicePixelRatio() * scale());
        box.moveCenter(QRectF(rect()).center());
        painter.drawImage(box, picture);
    }

private:
    CouchServices _services;
    QString _emoji;
    Tween _pop;
};

// The time line's slider: moving the thumb only changes the drag value; the release seeks.
class WatchControls::TimeSlider : public QWidget {
public:
    explicit TimeSlider(WatchControls *owner) : QWidget(owner), _owner(owner)
    {
        setFixedHeight(24);
        setMinimumWidth(60);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QObject::tr("Position"));
    }

    // Maps a widget x to a position in the film. At a width of 216 the usable track is 200, so x =
    // 58 gives 0.25, or 500000 of a 2000000 ms film. Points beyond the track give 0 or the
    // maximum, and the lower bound of 1 prevents a division by zero in a very narrow widget.
    double valueAt(double x) const
    {
        const double usable = std::max(1.0, width() - 2.0 * inset);
        return std::clamp((x - inset) / usable, 0.0, 1.0) * _owner->_maximum();
    }

protected:
    // Leaves room at both ends for the thumb, whose radius is 7.
    static constexpr double inset = 8;

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double usable = std::max(1.0, width() - 2.0 * inset);
        // _maximum() is at least 1, so this division holds even when the duration is unknown.
        const double share = std::clamp(_owner->_value() / _owner->_maximum(), 0.0, 1.0);
        const double y = height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 0x33));
        painter.drawRoundedRect(QRectF(inset, y - 2, usable, 4), 2, 2);
        // When disabled only the bare track is drawn, with no progress and no thumb.
        if (!isEnabled())
            return;
        painter.setBrush(darkTheme().highlight());
        painter.drawRoundedRect(QRectF(inset, y - 2, usable * share, 4), 2, 2);
        painter.drawEllipse(QPointF(inset + usable * share, y), 7, 7);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press alone already moves the thumb to the pointer, so a plain click on the track
        // seeks on release.
        if (event->button() == Qt::LeftButton)
            _owner->_dragged(valueAt(event->position().x()));
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Move events carry no button of their own, so the held buttons are tested instead.
        if (event->buttons() & Qt::LeftButton)
            _owner->_dragged(valueAt(event->position().x()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            _owner->_released();
    }

private:
    WatchControls *_owner;
};

namespace {

QLabel *timeLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(roomFont(12, QFont::DemiBold));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, darkTheme().softInk());
    label->setPalette(colours);
    return label;
}

} // namespace

WatchControls::WatchControls(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room)
{
    auto *flow = new FlowLayout(10, 8, this);
    flow->setCentred(true);
    flow->setContentsMargins(16, 6, 16, 6);

    _play = new RoundButton(_services, 52, this);
    connect(_play, &QAbstractButton::clicked, this, [this] { _room.togglePlay(); });
    flow->addWidget(_play);
    _back = new RoundButton(_services, 40, this);
    _back->set(Icon::back10, tr("Back 10 seconds"));
    connect(_back, &QAbstractButton::clicked, this, [this] { _room.skip(-10000); });
    flow->addWidget(_back);
    _forward = new RoundButton(_services, 40, this);
    _forward->set(Icon::forward10, tr("Forward 10 seconds"));
    connect(_forward, &QAbstractButton::clicked, this, [this] { _room.skip(10000); });
    flow->addWidget(_forward);

    auto *timeLine = new QWidget(this);
    timeLine->setFixedSize(timeLineWidth, 40);
    timeLine->setAccessibleName(tr("Time line"));
    auto *row = new QHBoxLayout(timeLine);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    _now = timeLabel(timeLine);
    _now->setAccessibleName(tr("Current time"));
    _now->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _now->setMinimumWidth(54);
    // The constructor takes the controls as owner, for the values and the drag calls. The widget
    // is then moved into the time line, so its parent and its owner differ.
    _slider = new TimeSlider(this);
    _slider->setParent(timeLine);
    _total = timeLabel(timeLine);
    _total->setAccessibleName(tr("Total time"));
    _total->setMinimumWidth(54);
    row->addWidget(_now);
    row->addWidget(_slider, 1);
    row->addWidget(_total);
    flow->addWidget(timeLine);

    for (const QString &emoji : watchReactions()) {
        auto *reaction = new ReactionButton(_services, emoji, this);
        // The emoji is captured by value because the loop's reference is gone by the time of a
        // click.
        connect(reaction, &QAbstractButton::clicked, this, [this, emoji] { _room.react(emoji); });
        flow->addWidget(reaction);
    }

    _mic = new RoundButton(_services, 40, this);
    // The present flag is read at the click and its opposite requested; the icon changes only when
    // refresh() next reads the flag.
    connect(_mic, &QAbstractButton::clicked, this, [this] { _room.setMic(!_room.avOf(_room.me()).mic); });
    flow->addWidget(_mic);
    _cam = new RoundButton(_services, 40, this);
    connect(_cam, &QAbstractButton::clicked, this, [this] { _room.setCam(!_room.avOf(_room.me()).cam); });
    flow->addWidget(_cam);
    _share = new RoundButton(_services, 40, this);
    connect(_share, &QAbstractButton::clicked, this, [this] {
        if (_room.avOf(_room.me()).screen)
            _room.stopSharing();
        else
            pickScreenToShare(this, _room);
    });
    flow->addWidget(_share);
    _float = new RoundButton(_services, 40, this);
    _float->setEmoji(QStringLiteral("🫧"), tr("Float the call over the film"));
    connect(_float, &QAbstractButton::clicked, this, [this] { _services.center.setFloating(true); });
    flow->addWidget(_float);
    // refresh() uses the buttons, labels and slider made above, so it must come after all of them.
    refresh();
}

WatchControls::~WatchControls() = default;

// The controls wrap, so their height depends on the width; without this a parent asking for the
// height would not learn of the extra rows.
int WatchControls::heightForWidth(int width) const
{
    return layout()->heightForWidth(width);
}

QSize WatchControls::sizeHint() const
{
    return layout()->sizeHint();
}

double WatchControls::_maximum() const
{
    const qint64 duration = _room.duration().value_or(0);
    // An unknown or zero duration becomes 1, which keeps the slider's division valid and holds
    // _value() between 0 and 1.
    return duration > 0 ? double(duration) : 1.0;
}

double WatchControls::_value() const
{
    // A drag takes precedence over the room's position, and either is kept inside the film.
    return std::clamp(_drag.value_or(double(_room.position())), 0.0, _maximum());
}

// Shows the dragged position on the clock and the slider only; the room hears nothing until
// _released(), so the others are not sent a seek for each mouse move.
void WatchControls::_dragged(double value)
{
    if (!_slider->isEnabled())
        return;
    _drag = value;
    _now->setText(CouchText::clock(std::llround(_value())));
    _slider->update();
}

void WatchControls::_released()
{
    // No drag is left when refresh() dropped it, or when the press came while the slider was
    // disabled; the release then seeks nowhere.
    if (!_drag)
        return;
    // The target must be read before the reset. With the thumb at 90000 and the room at 30000,
    // _value() would give 30000 once the drag is gone.
    const qint64 target = std::llround(_value());
    _drag.reset();
    _room.seek(target);
    refresh();
}

void WatchControls::refresh()
{
    const bool playing = _room.playing();
    // The media test comes first, so the player is asked only when there is something to play. A
    // member who still needs their own copy cannot play, skip or seek.
    const bool usable = _room.media() && _room.player()->ready() && !_room.needsMyCopy();
    _play->set(playing ? Icon::pauseSolid : Icon::playSolid, playing ? tr("Pause for everyone") : tr("Play for everyone"));
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(_play), static_cast<QAbstractButton *>(_back),
                                    static_cast<QAbstractButton *>(_forward)})
        button->setEnabled(usable);
    _slider->setEnabled(usable);
    // Losing the player in the middle of a drag cancels it, so the release cannot seek and the
    // clock returns to the room's position.
    if (!usable)
        _drag.reset();
    // During a drag this still shows the dragged value, so refreshes while the film plays do not
    // pull the thumb back.
    _now->setText(CouchText::clock(std::llround(_value())));
    _total->setText(CouchText::clock(_room.duration().value_or(0)));
    _slider->update();

    const AvFlags mine = _room.avOf(_room.me());
    // A microphone or camera that is off counts as the alert state and gets the red face; the tip
    // names what a click will do, not the present state.
    _mic->set(mine.mic ? Icon::microphone : Icon::microphoneOff, mine.mic ? tr("Mute") : tr("Unmute"), !mine.mic);
    _cam->set(mine.cam ? Icon::camera : Icon::cameraOff, mine.cam ? tr("Turn camera off") : tr("Turn camera on"), !mine.cam);
    _share->set(mine.screen ? Icon::stopShare : Icon::shareScreen,
                mine.screen ? tr("Stop sharing your screen") : tr("Share your screen"));
    // Sharing is offered only when the room has a browser player.
    _share->setVisible(_room.browserPlayer() != nullptr);
    // Floating the call is offered only for a film that streams, and only where the watch center
    // has a switch for it. The media is tested before it is used, since the room may have none.
    _float->setVisible(_services.center.hasFloatingSwitch() && _room.media() && _room.media()->isStream());
}

} // namespace zq
