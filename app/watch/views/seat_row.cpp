/*
 * Keeps one widget for each person in the room and one for each party member still awaited, and
 * paints them from cached pictures. SeatRow::refresh() compares the room with its two maps, drops,
 * creates and places the widgets, and hands every occupied seat its index and latest reaction. A
 * seat turns that into a CharacterView, whose picture is redrawn when it is stale, while shared
 * ticks repaint it moved, turned and scaled. The cushion and the name are a second picture, redone
 * when size, pixel ratio or name change.
 */
#include "app/watch/views/seat_row.h"

#include "app/avatars/views/character_view.h"
#include "app/state/app_state.h"
#include "app/ui/theme.h"
#include "app/watch/couch_name.h"
#include "app/watch/seat_motion.h"
#include "app/watch/views/muted_badge.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/views/seat_row_p.h"
#include "app/watch/views/watch_screen.h"
#include "app/watch/watch_geometry.h"
#include "zq_paint/easing.h"
#include "zq_watch/watch_room.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

namespace {

// The cushions' art: rose fading up to a lighter rose, on a wine base.
const QColor cushionTop(0xCB, 0x65, 0x77);
const QColor cushionRose(0xB4, 0x48, 0x5C);
const QColor cushionBase(0x7E, 0x2E, 0x40);

constexpr double nameHeight = 20;
constexpr double cushionHeight = 38;
constexpr QSizeF characterBox(92, 96);
constexpr double characterSize = 90;
constexpr double switchSeconds = 0.35;

// The cushion's shape: rounded more at the top than at the bottom.
QPainterPath cushionShape(const QRectF &box)
{
    const double top = std::min(16.0, box.height() / 2);
    const double bottom = 7;
    QPainterPath path;
    path.moveTo(box.left(), box.top() + top);
    path.quadTo(box.topLeft(), QPointF(box.left() + top, box.top()));
    path.lineTo(box.right() - top, box.top());
    path.quadTo(box.topRight(), QPointF(box.right(), box.top() + top));
    path.lineTo(box.right(), box.bottom() - bottom);
    path.quadTo(box.bottomRight(), QPointF(box.right() - bottom, box.bottom()));
    path.lineTo(box.left() + bottom, box.bottom());
    path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - bottom));
    path.closeSubpath();
    return path;
}

QRectF cushionRect(double width, double height)
{
    // In a seat of 100 by 168 the inset is 8 and the cushion is 84 wide with its top at 168 - 20 -
    // 38 = 110. Below a width of 50 the inset stays at 4.
    const double inset = std::max(4.0, width * 0.08);
    return QRectF(inset, height - nameHeight - cushionHeight, std::max(0.0, width - 2 * inset), cushionHeight);
}

// Declared ahead because cushionPicture() below calls it before its definition.
void drawName(QPainter &painter, const QRectF &box, const QString &text);

// The band under the character, the cushion and the name, drawn once for its size and kept as a
// picture: short enough that placing it stays a plain copy.
constexpr double bandTop = nameHeight + cushionHeight + 2;
QImage cushionPicture(QSizeF size, double ratio, bool empty, const QString &name)
{
    // Sized in device pixels: a seat 100 wide at ratio 2 gives 200 by 120. With the ratio set on
    // the image, the painting below goes on in the seat's own units.
    QImage image((QSizeF(size.width(), bandTop) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lets the code below use the whole seat's coordinates although the image holds just its
    // lowest 60 pixels. At a height of 168 everything moves up by 108, so the cushion's top at 110
    // lands at 2.
    painter.translate(0, bandTop - size.height());
    drawName(painter, QRectF(0, size.height() - nameHeight, size.width(), nameHeight), name);
    const QRectF box = cushionRect(size.width(), size.height());
    const QPainterPath shape = cushionShape(box);
    painter.setPen(Qt::NoPen);
    if (empty) {
        // The same rose at a third of full opacity (0x55 of 255), with neither gradient nor base
        // strip.
        painter.setBrush(QColor(0xB4, 0x48, 0x5C, 0x55));
        painter.drawPath(shape);
        return image;
    }
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, cushionTop);
    fill.setColorAt(0.7, cushionRose);
    painter.setBrush(fill);
    painter.drawPath(shape);
    // The darker base strip.
    painter.save();
    // Without the clip the square ends of the strip would stick out of the rounded bottom corners.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(box.left(), box.bottom() - 9, box.width(), 9), cushionBase);
    painter.restore();
    return image;
}

void drawName(QPainter &painter, const QRectF &box, const QString &text)
{
    const QFont font = roomFont(12, QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(darkTheme().softInk());
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, int(box.width()) - 4));
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

// A character view that paints nothing by itself: its seat draws it, swayed and turned.
class SeatCharacter : public CharacterView {
public:
    using CharacterView::CharacterView;

protected:
    void paintEvent(QPaintEvent *) override {}
};

SeatRow::Seat::Seat(const CouchServices &services, WatchRoom &room, const QString &id, QWidget *parent)
    : QWidget(parent), _services(services), _room(room), _id(id), _born(services.motion.clock.now()),
      _switch(services.motion.clock, services.motion.timers, theme().motion.frame)
{
    // Starts as a finished switch, so a seat that has had no change of character yet is not taken
    // to be in the middle of one.
    _switch.jump(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("seat-") + id);
}

SeatRow::Seat::~Seat()
{
    // The tick's callback captures this seat, so it must be gone before the seat is.
    SharedTicks::unsubscribe(_services.motion.timers, _tick);
}

QString SeatRow::Seat::name() const
{
    return _id == _room.me() ? tr("You") : couchName(_services.state, _id);
}

// Brings the seat in line with the member's profile and latest reaction. Without a profile a
// character leaves; with one, a missing character is created and an existing one gets new values
// if something differs. The index selects the period of the sway.
void SeatRow::Seat::set(int index, std::optional<FloatingReaction> latest)
{
    _index = index;
    const std::optional<Profile> profile = _services.state.personById(_id);
    std::optional<Gesture> gesture;
    if (latest)
        gesture = _services.state.catalogue().gesture(SeatMotion::gestureFor(latest->emoji));
    // -1 stands for no reaction, the same value _serial starts with.
    const int serial = latest ? latest->serial : -1;
    if (!profile) {
        if (_character) {
            // The character shrinks away from where it was last drawn.
            if (_built && !_services.reduced) {
                // The picture has to be brought up to date now, because the character that draws
                // it is deleted a few lines below.
                if (_pictureStale || _picture.isNull())
                    _drawPicture(devicePixelRatioF());
                _leaving = _picture;
                // The tween runs evenly from 0 to 1; characterScale() turns that into shrinking or
                // growing, depending on whether a character is there.
                _switch.start(0, 1, switchSeconds, clamp01);
            }
            delete _character;
            _character = nullptr;
            _picture = QImage();
        }
    } else {
        CharacterView::Values values;
        values.profile = *profile;
        values.gesture = gesture;
        values.size = characterSize;
        values.reduced = _services.reduced;
        if (!_character) {
            _character = new SeatCharacter(values, _services.motion, this);
            _character->lower();
            // The character paints nothing itself, so its changes have to reach the screen through
            // the seat: the picture is marked stale and the next paint draws it again.
            connect(_character, &CharacterView::pictureChanged, this, [this] {
                _pictureStale = true;
                update(_swayArea());
            });
            _character->show();
            // A character taking the place of the empty space grows in; the first one simply stands.
            _leaving = QImage();
            if (_built && !_services.reduced)
                _switch.start(0, 1, switchSeconds, clamp01);
            else
                _switch.jump(1);
        } else if (serial != _serial || _character->values().profile.toJson() != profile->toJson()) {
            // Reached for a new serial too, so a second reaction with the same emoji is passed on,
            // while a refresh that changes nothing leaves the character alone.
            _character->setValues(values);
        }
    }
    _serial = serial;
    // Set after the branches above, which read it to tell the first call, where nothing is
    // animated, from later ones.
    _built = true;
    _pictureStale = true;
    // Subscribes once, however often set() is called. With reduced motion there are no ticks, and
    // the seat repaints on changes alone.
    if (!_services.reduced && !_tick)
        _tick = SharedTicks::subscribe(_services.motion.timers, theme().motion.frame, [this] { update(_swayArea()); });
    update();
}

double SeatRow::Seat::_switched() const
{
    return _switch.value();
}

double SeatRow::Seat::characterScale() const
{
    const double switched = _switched();
    // An arriving character follows outBack, which overshoots 1 before it settles. One that leaves
    // shrinks evenly: at 0.25 of the switch it is drawn at 0.75.
    if (_character)
        return outBack(switched);
    return _leaving.isNull() ? 0.0 : 1 - switched;
}

void SeatRow::Seat::_drawPicture(double ratio)
{
    // The character upright at the size of its box; the sway and the switch only move, turn and
    // scale this picture.
    const QSizeF box = characterBox;
    const QSizeF full = _character->size();
    // The smaller ratio keeps the whole character inside the box. A view of 184 by 96 would give
    // min(0.5, 1) = 0.5.
    const double fit = std::min(box.width() / full.width(), box.height() / full.height());
    _picture = QImage((box * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    _picture.setDevicePixelRatio(ratio);
    _picture.fill(Qt::transparent);
    QPainter upright(&_picture);
    // These steps apply to the character from the last to the first: its middle moves to the
    // origin, it is scaled there, and then it moves to the middle of the box.
    upright.translate(box.width() / 2, box.height() / 2);
    upright.scale(fit, fit);
    upright.translate(-full.width() / 2, -full.height() / 2);
    _character->paintCharacter(upright);
    _pictureStale = false;
}

double SeatRow::Seat::phase() const
{
    const double period = SeatMotion::swayPeriod(_index);
    const double elapsed = _services.motion.clock.now() - _born;
    // The share of the current sway that has passed, from 0 up to but not including 1: 10 seconds
    // at a period of 4 give 2.5, so 0.5. A clock behind _born counts as 0.
    return std::fmod(std::max(0.0, elapsed) / period, 1.0);
}

SeatMotion::Sway SeatRow::Seat::sway() const
{
    return SeatMotion::sway(phase(), _room.playing(), _services.reduced);
}

void SeatRow::Seat::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = devicePixelRatioF();
    const QString shown = name();
    // The key is the size in device pixels, so moving to a display with another ratio redraws the
    // band as well. The name is compared apart, as it can change while the size stays.
    if (_cushion.isNull() || _cushionKey != QSizeF(size()) * ratio || _cushionName != shown) {
        _cushion = cushionPicture(size(), ratio, false, shown);
        _cushionKey = QSizeF(size()) * ratio;
        _cushionName = shown;
    }
    painter.drawImage(QPointF(0, height() - bandTop), _cushion);

    // In a seat of 100 by 168 the cushion's top is 110, so the character's box reaches from 28 to
    // 124 and its lowest 14 pixels overlap the cushion.
    const QRectF cushion = cushionRect(width(), height());
    // The character sits on the cushion, sunk a little into it.
    const QRectF box(width() / 2.0 - characterBox.width() / 2, cushion.top() + 14 - characterBox.height(), characterBox.width(),
                     characterBox.height());
    const SeatMotion::Sway motion = sway();
    // The character is drawn upright into a picture only when it changes.
    if (_character && (_pictureStale || _picture.devicePixelRatio() != ratio))
        _drawPicture(ratio);
    // Once the switch is over, the picture of the departed character is let go.
    if (_switched() >= 1)
        _leaving = QImage();
    const QImage &figure = _character ? _picture : _leaving;
    const double scale = characterScale();
    if (!figure.isNull() && scale > 0) {
        painter.save();
        // The origin moves to the middle of the box first, so that the turn and the scale work
        // around the character's centre and not around the seat's corner.
        painter.translate(box.center() + QPointF(0, motion.down));
        // The turn is in radians, and QPainter expects degrees.
        painter.rotate(motion.turn * 180 / std::numbers::pi);
        painter.scale(scale, scale);
        painter.drawImage(QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()), figure);
        painter.restore();
    }
    // The badge follows the sway up and down but is neither turned nor scaled, and it is drawn
    // even when there is no character.
    if (_room.avOf(_id).mic == false)
        MutedBadge::paint(painter, QPointF(box.right() - 8, box.top() + 14 + motion.down));
}

QRect SeatRow::Seat::_swayArea() const
{
    // The character and its badge, with room for the sway, the turn and the overshoot of the switch.
    const QRectF cushion = cushionRect(width(), height());
    // The margin is 14 on every side: a seat of 100 by 168 gives x -10, y 14 and 120 by 124.
    // Painting beyond this area would leave traces between ticks, so a larger movement needs a
    // larger margin.
    return QRectF(width() / 2.0 - characterBox.width() / 2 - 14, cushion.top() + 14 - characterBox.height() - 14,
                  characterBox.width() + 28, characterBox.height() + 28)
        .toAlignedRect();
}

SeatRow::EmptySeat::EmptySeat(const CouchServices &services, const QString &name, QWidget *parent)
    : QWidget(parent), _services(services), _name(name), _hop(services.motion.clock, services.motion.timers, theme().motion.frame)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
    if (!_services.reduced) {
        // Repaints just the 30 pixels above the cushion, 80 to 110 at a height of 168. A dot of
        // radius 4 rests at 100, so it can rise by up to 16 before it leaves this strip.
        _hop.onStep = [this](double) { update(QRect(0, int(height() - nameHeight - cushionHeight - 30), width(), 30)); };
        _hop.loop(1.4);
    }
}

SeatRow::EmptySeat::~EmptySeat() = default;

QString SeatRow::EmptySeat::text() const
{
    return tr("Waiting for ") + _name + QStringLiteral("…");
}

double SeatRow::EmptySeat::dotRise(int dot) const
{
    return SeatMotion::dotRise(_hop.value(), dot, _services.reduced);
}

void SeatRow::EmptySeat::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ratio = devicePixelRatioF();
    // The name is not part of the test as it is in Seat, because an empty seat keeps the name it
    // was made with.
    if (_cushion.isNull() || _cushionKey != QSizeF(size()) * ratio) {
        _cushion = cushionPicture(size(), ratio, true, text());
        _cushionKey = QSizeF(size()) * ratio;
    }
    painter.drawImage(QPointF(0, height() - bandTop), _cushion);
    const QRectF cushion = cushionRect(width(), height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkTheme().softInk());
    for (int dot = 0; dot < 3; ++dot) {
        // The dots stand 14 apart around the middle: at 36, 50 and 64 in a seat 100 wide.
        const QPointF centre(width() / 2.0 + (dot - 1) * 14, cushion.top() - 10 - dotRise(dot));
        painter.drawEllipse(centre, 4, 4);
    }
}

SeatRow::SeatRow(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room)
{
    setFixedHeight(bandHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
}

SeatRow::~SeatRow()
{
    // Deletes the seats while this row is still whole; left to QWidget, they would go after the
    // row's own members. Searching the children instead of _seats also finds seats that are out of
    // the map but still wait for deleteLater().
    qDeleteAll(findChildren<Seat *>(Qt::FindDirectChildrenOnly));
}

SeatRow::Seat *SeatRow::seatOf(const QString &id) const
{
    // An unknown id gives a null QPointer, and so nullptr.
    return _seats.value(id).data();
}

QList<SeatRow::EmptySeat *> SeatRow::emptySeats() const
{
    QList<EmptySeat *> seats;
    for (const QPointer<EmptySeat> &seat : _empty)
        if (seat)
            seats.append(seat);
    return seats;
}

void SeatRow::resizeEvent(QResizeEvent *)
{
    // The seats' widths and places depend on the row's width, so they are laid out again.
    refresh();
}

void SeatRow::refresh()
{
    const QStringList people = _room.people();
    QStringList waiting;
    // Ids are compared without regard to case, and repeats are dropped: with a and b in the room
    // and A, c and C in the party, only c is waited for.
    for (const WatchMember &member : WatchScreen::partyOf(_services.center, _room).members)
        if (!people.contains(member.id, Qt::CaseInsensitive) && !waiting.contains(member.id, Qt::CaseInsensitive))
            waiting.append(member.id);
    const int n = int(people.size() + waiting.size());
    const double w = width();
    const double seat = WatchGeometry::seatWidth(w, n);
    const double left = WatchGeometry::rowLeft(w, n);

    auto latestOf = [this](const QString &id) -> std::optional<FloatingReaction> {
        // Searched from the end of the list, so the last entry from this person is the one
        // returned.
        const QList<FloatingReaction> &reactions = _room.reactions();
        for (auto it = reactions.crbegin(); it != reactions.crend(); ++it)
            if (it->from.compare(id, Qt::CaseInsensitive) == 0)
                return *it;
        return std::nullopt;
    };

    for (auto it = _seats.begin(); it != _seats.end();) {
        if (!people.contains(it.key())) {
            if (it.value()) {
                // deleteLater() waits for the event loop, so the seat is hidden now to keep it
                // from showing beside the new layout.
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = _seats.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < people.size(); ++i) {
        const QString &id = people.at(i);
        // The lookup adds a null entry for a newcomer, which is filled just below. A seat that is
        // already there is kept, along with its phase and any running switch.
        QPointer<Seat> &seatView = _seats[id];
        if (!seatView) {
            seatView = new Seat(_services, _room, id, this);
            seatView->show();
        }
        seatView->set(i, latestOf(id));
        // Rounds outwards to whole pixels, so neighbours may overlap by one: at a width of 100.5
        // from 0 the first seat ends at 101 and the second begins at 100.
        seatView->setGeometry(QRectF(left + i * seat, 0, seat, bandHeight).toAlignedRect());
    }

    for (auto it = _empty.begin(); it != _empty.end();) {
        if (!waiting.contains(it.key())) {
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = _empty.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < waiting.size(); ++i) {
        const QString &id = waiting.at(i);
        QPointer<EmptySeat> &empty = _empty[id];
        if (!empty) {
            empty = new EmptySeat(_services, couchName(_services.state, id), this);
            empty->show();
        }
        // The awaited members carry on the count: after two people, the first empty seat takes
        // place 2.
        const int k = int(people.size()) + i;
        empty->setGeometry(QRectF(left + k * seat, 0, seat, bandHeight).toAlignedRect());
    }
}

} // namespace zq
