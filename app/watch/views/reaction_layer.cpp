/*
 * Animates emojis over the page from the room's reaction list. refresh matches that list with
 * _rising by serial and starts a shared frame tick; a tick compares where drawn puts an emoji with
 * where it last stood and repaints both spots, and paintEvent calls drawn again and places cached
 * pictures. Positions are computed from the clock and the birth time, so nothing accumulates
 * between ticks. The tick stops itself once the reactions have run their time.
 */
#include "app/watch/views/reaction_layer.h"

#include "app/ui/theme.h"
#include "app/watch/rising_emoji_motion.h"
#include "app/watch/views/room_paint.h"
#include "app/watch/watch_geometry.h"
#include "app/watch/views/watch_screen.h"
#include "zq_watch/watch_room.h"

#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace zq {

namespace {

constexpr int emojiPixels = 34;
constexpr double emojiBox = 40;
constexpr double largest = 1.2;

} // namespace

ReactionLayer::ReactionLayer(CouchServices services, WatchRoom &room, QWidget *parent)
    : QWidget(parent), _services(services), _room(room)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    refresh();
}

ReactionLayer::~ReactionLayer()
{
    // The tick callback captures this, so a subscription must not outlive the layer.
    SharedTicks::unsubscribe(_services.motion.timers, _ticks);
}

void ReactionLayer::refresh()
{
    const QList<FloatingReaction> &reactions = _room.reactions();
    QList<Rising> kept;
    const double now = _services.motion.clock.now();
    for (const FloatingReaction &reaction : reactions) {
        auto it = std::find_if(_rising.begin(), _rising.end(), [&](const Rising &r) { return r.serial == reaction.serial; });
        if (it != _rising.end()) {
            // A known serial keeps its birth time, drift and last box, so a refresh does not
            // restart its flight.
            kept.append(*it);
        } else {
            Rising fresh;
            fresh.serial = reaction.serial;
            fresh.from = reaction.from;
            fresh.emoji = reaction.emoji;
            fresh.born = now;
            fresh.drift = RisingEmojiMotion::drift(reaction.serial);
            kept.append(fresh);
        }
    }
    // Dropped reactions are erased here, since _tick only looks at those still in _rising.
    for (const Rising &gone : _rising)
        if (std::none_of(kept.begin(), kept.end(), [&](const Rising &r) { return r.serial == gone.serial; }))
            update(gone.last.toAlignedRect().adjusted(-2, -2, 2, 2));
    _rising = kept;
    if (!_rising.isEmpty() && !_ticks)
        _ticks = SharedTicks::subscribe(_services.motion.timers, theme().motion.frame, [this] { _tick(); });
    // Runs at once to mark the first positions for painting, and ends the subscription if nothing
    // listed is still rising.
    _tick();
}

QList<ReactionLayer::Drawn> ReactionLayer::drawn() const
{
    QList<Drawn> shown;
    const QStringList people = _room.people();
    int absent = 0;
    for (const WatchMember &member : WatchScreen::partyOf(_services.center, _room).members)
        absent += !people.contains(member.id, Qt::CaseInsensitive);
    // Party members not in the room still count as seats, while k indexes only those present: two
    // people and one absent lay out three seats, and senders use index 0 or 1.
    const int n = int(people.size()) + absent;
    const double w = width(), h = height();
    const double rise = WatchGeometry::riseHeight(h);
    const double now = _services.motion.clock.now();
    for (const Rising &rising : _rising) {
        const int k = int(people.indexOf(rising.from));
        if (k < 0)
            continue;
        const double progress = (now - rising.born) / RisingEmojiMotion::seconds;
        if (progress >= 1)
            continue;
        const RisingEmojiMotion::Frame frame =
            RisingEmojiMotion::at(progress, WatchGeometry::seatCentre(w, n, k), rise, rising.drift, _services.reduced);
        const double side = emojiBox * frame.scale;
        // frame.bottom is measured up from the lower edge: with h = 600 and bottom = 100 the
        // centre lies at y = 480. Building the box about that centre keeps the emoji in place
        // while it scales.
        const QPointF centre(frame.left + emojiBox / 2, h - frame.bottom - emojiBox / 2);
        shown.append({rising.serial, rising.emoji, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), frame.opacity});
    }
    return shown;
}

void ReactionLayer::_tick()
{
    const QList<Drawn> shown = drawn();
    QRegion dirty;
    for (Rising &rising : _rising) {
        QRectF now;
        for (const Drawn &d : shown)
            if (d.serial == rising.serial)
                now = d.box;
        // Both the old and the new box are repainted, 2 px wider on each side for soft edges; an
        // emoji no longer drawn has an empty new box, so its old spot is cleared.
        if (rising.last != now) {
            dirty += rising.last.toAlignedRect().adjusted(-2, -2, 2, 2);
            dirty += now.toAlignedRect().adjusted(-2, -2, 2, 2);
            rising.last = now;
        }
    }
    if (!dirty.isEmpty())
        update(dirty);
    const double now = _services.motion.clock.now();
    const bool running = std::any_of(_rising.begin(), _rising.end(),
                                      [&](const Rising &r) { return now - r.born < RisingEmojiMotion::seconds; });
    if (!running && _ticks) {
        SharedTicks::unsubscribe(_services.motion.timers, _ticks);
        // Zero means not subscribed, which lets refresh subscribe again for the next reaction.
        _ticks = 0;
    }
}

QImage ReactionLayer::_picture(const QString &emoji, double ratio)
{
    const QString key = emoji + QLatin1Char('@') + QString::number(ratio);
    auto found = _pictures.constFind(key);
    if (found != _pictures.constEnd())
        return *found;
    // Drawn once at its largest, so every frame only places a picture.
    const double side = emojiBox * largest;
    // Sized in device pixels: 40 × 1.2 is 48, so a ratio of 2 gives 96 × 96; the ratio in the key
    // keeps screens of different density apart.
    QImage image(QSize(std::ceil(side * ratio), std::ceil(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(emojiFont(int(std::lround(emojiPixels * largest))));
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, emoji);
    painter.end();
    _pictures.insert(key, image);
    return image;
}

void ReactionLayer::paintEvent(QPaintEvent *event)
{
    const QList<Drawn> shown = drawn();
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = devicePixelRatioF();
    for (const Drawn &d : shown) {
        if (!event->region().intersects(d.box.toAlignedRect()))
            continue;
        painter.setOpacity(d.opacity);
        painter.drawImage(d.box, _picture(d.emoji, ratio));
    }
}

} // namespace zq
