/*
 * Turns the current people, spots and open cards into overlay rectangles in a single pass that
 * keeps nothing between calls. Characters are placed first, because each bubble must know where
 * the others stand. Bubbles follow in order of arrival, each trying to avoid the panel and the
 * bubbles before it, and the chat, reminder and assistant cards hang on the finished characters.
 * Click rectangles and one bounding region are gathered on the way.
 */
#include "app/companion/companion_layout.h"

#include <algorithm>
#include <cmath>

namespace zq {

namespace {

Box boxOf(const QRectF &r)
{
    return Box{r.x(), r.y(), r.width(), r.height()};
}

QRectF rectOf(const Box &b)
{
    return QRectF(b.x, b.y, b.w, b.h);
}

// std::clamp is undefined when its upper bound is below the lower one, so the upper bound is
// raised first and the lower one wins. A 340 wide card in an area from 0 to 300 gets the bounds 8
// and -48, which become 8 and 8.
double clampTo(double value, double low, double high)
{
    return std::clamp(value, low, std::max(low, high));
}

void join(std::optional<QRectF> &region, const QRectF &rect)
{
    region = region ? region->united(rect) : rect;
}

// A clockwise quarter turn swings feet that point down round to the left, hence 1 for the left
// edge and 3 for the right.
int quarterTurns(DockEdge edge)
{
    switch (edge) {
    case DockEdge::bottom: return 0;
    case DockEdge::top: return 2;
    case DockEdge::left: return 1;
    case DockEdge::right: return 3;
    }
    return 0;
}

// The clickable box of a bubble that holds the hug button, beside the visible part `r`.
QRectF bubbleBox(const QRectF &r, DockEdge edge, const QRectF &area, double size)
{
    const double b = CompanionLayout::bubbleWidth(size);
    // Keeping the centre half a bubble away from both ends holds the whole bubble inside the area
    // sideways.
    const double cx = clampTo(r.center().x(), area.left() + b / 2, area.right() - b / 2);
    switch (edge) {
    case DockEdge::bottom: return QRectF(cx - b / 2, r.top() - 124, b, 120);
    case DockEdge::top: return QRectF(cx - b / 2, r.bottom() + 4, b, 120);
    case DockEdge::left: return QRectF(r.right() + 6, r.center().y() - 20, b, 120);
    case DockEdge::right: return QRectF(r.left() - b - 6, r.center().y() - 20, b, 120);
    }
    return {};
}


// A bubble's own place beside the visible part `r`: above it on the bottom edge, below it on the
// top edge, beside it on the side edges, `height` high.
QRectF naturalBubble(const QRectF &r, DockEdge edge, const QRectF &area, double size, double height)
{
    const double b = CompanionLayout::bubbleWidth(size);
    const double cx = clampTo(r.center().x(), area.left() + b / 2, area.right() - b / 2);
    switch (edge) {
    case DockEdge::bottom: return QRectF(cx - b / 2, r.top() - 4 - height, b, height);
    case DockEdge::top: return QRectF(cx - b / 2, r.bottom() + 4, b, height);
    case DockEdge::left: return QRectF(r.right() + 6, r.center().y() - 20, b, height);
    case DockEdge::right: return QRectF(r.left() - b - 6, r.center().y() - 20, b, height);
    }
    return {};
}

// Turns overlay rectangles so that a character's edge is at the bottom: "along" is x and "away from
// the edge" is up, whichever edge it is.
class EdgeFrame {
public:
    EdgeFrame(DockEdge edge, const QRectF &area)
        : _edge(edge)
        , _area(area)
    {
    }
    QRectF area() const { return to(_area); }
    QRectF to(const QRectF &r) const { return QRectF(to(r.topLeft()), to(r.bottomRight())).normalized(); }
    QRectF from(const QRectF &r) const { return QRectF(from(r.topLeft()), from(r.bottomRight())).normalized(); }

private:
    QPointF to(QPointF p) const
    {
        const double x = p.x() - _area.left(), y = p.y() - _area.top();
        switch (_edge) {
        case DockEdge::bottom: return {x, y};
        case DockEdge::top: return {x, _area.height() - y};
        // In a 1000 by 800 area at the origin, (0, 300) on the left edge becomes (300, 1000): 300
        // along a frame that is 800 wide and 1000 high, right at its bottom.
        case DockEdge::left: return {y, _area.width() - x};
        case DockEdge::right: return {y, x};
        }
        return {};
    }
    // The exact inverse of the turn above; a change to one needs the matching change in the other,
    // or moved bubbles land in the wrong place.
    QPointF from(QPointF p) const
    {
        QPointF q;
        switch (_edge) {
        case DockEdge::bottom: q = p; break;
        case DockEdge::top: q = {p.x(), _area.height() - p.y()}; break;
        case DockEdge::left: q = {_area.width() - p.y(), p.x()}; break;
        case DockEdge::right: q = {p.y(), p.x()}; break;
        }
        return q + _area.topLeft();
    }
    DockEdge _edge;
    QRectF _area;
};

// Moves `r` the least it takes to lie inside `area` (its top-left side wins when it cannot fit).
QRectF keptInside(QRectF r, const QRectF &area)
{
    r.moveLeft(clampTo(r.left(), area.left(), area.right() - r.width()));
    r.moveTop(clampTo(r.top(), area.top(), area.bottom() - r.height()));
    return r;
}

// Where a bubble goes when its own place meets what is `taken` (earlier bubbles, the panel): beside
// what it meets along the edge; then beside its own character against the edge (the side towards
// the middle first); then over what it meets. The first place that is whole on screen, clear, and
// nearer its own character than any of the `neighbours` (so it reads as its own) wins; where there
// is none it keeps its own place.
QRectF bubbleApart(const QRectF &natural, const QRectF &visible, DockEdge edge, const QRectF &area,
                   const QList<QRectF> &taken, const QList<QRectF> &neighbours)
{
    const auto clear = [&taken](const QRectF &r) {
        return std::none_of(taken.cbegin(), taken.cend(), [&r](const QRectF &o) { return o.intersects(r); });
    };
    if (clear(natural))
        return natural;
    const auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    // The distance must be strictly smaller, so a place halfway between two characters is refused;
    // with no neighbours the test passes.
    const auto ownsIt = [&](const QRectF &r) {
        const double mine = distance(r.center(), visible.center());
        return std::all_of(neighbours.cbegin(), neighbours.cend(),
                           [&](const QRectF &n) { return mine < distance(r.center(), n.center()); });
    };

    const EdgeFrame frame(edge, area);
    const QRectF space = frame.area();
    const QRectF own = frame.to(natural);
    const QRectF character = frame.to(visible);
    const double gap = CompanionLayout::kBubbleGap;
    QList<QRectF> candidates;
    for (const QRectF &t : taken) {
        const QRectF o = frame.to(t);
        // Only obstacles that the natural place meets give a shift: one ending at 300 moves a
        // bubble that began at 250 by 56, to 306.
        if (o.intersects(own))
            candidates << own.translated(o.right() + gap - own.left(), 0) << own.translated(o.left() - gap - own.right(), 0);
    }
    // Beside its character, a little off the edge (where a taskbar may begin).
    const QRectF low(0, space.bottom() - 4 - own.height(), own.width(), own.height());
    const QRectF before = low.translated(character.left() - gap - own.width(), 0);
    const QRectF after = low.translated(character.right() + gap, 0);
    if (character.center().x() > space.center().x())
        candidates << before << after;
    else
        candidates << after << before;
    for (const QRectF &t : taken) {
        const QRectF o = frame.to(t);
        if (o.intersects(own))
            candidates << own.translated(0, o.top() - gap - own.bottom());
    }
    for (const QRectF &candidate : std::as_const(candidates)) {
        // Clamping can push a candidate back onto an obstacle, so clearness and ownership are
        // tested on the clamped place, after turning it back to the overlay coordinates that the
        // other rectangles use. The containment test rejects a bubble too large for the area.
        const QRectF inside = keptInside(candidate, space);
        const QRectF place = frame.from(inside);
        if (space.contains(inside) && clear(place) && ownsIt(place))
            return place;
    }
    return natural;
}

} // namespace

CompanionLayout CompanionLayout::of(const Inputs &in)
{
    CompanionLayout out;
    out.size = kBaseSize * in.avatarScale;
    out.width = 1.4 * out.size;
    out.height = 1.5 * out.size;
    const QRectF &area = in.area;
    std::optional<QRectF> region;
    const Character *mine = nullptr;

    for (int i = 0; i < in.people.size(); ++i) {
        const Person &p = in.people.at(i);
        Character c;
        c.id = p.id;
        c.me = p.me;
        // With no stored spot, the value handed to copyWith starts at 0.9 and steps down by 0.09 a
        // person: 0.9, 0.81, 0.72.
        c.placement = in.spots.contains(p.id) ? in.spots.value(p.id)
                                              : DockPlacement{in.dockEdge, 0.0}.copyWith(0.9 - 0.09 * i);
        const bool dragged = in.draggingId == p.id;
        c.floating = dragged || in.moved.contains(p.id);
        c.edge = c.floating ? DockEdge::bottom : c.placement.edge;
        if (dragged)
            c.box = QRectF(in.dragPos, QSizeF(out.width, out.height));
        else if (in.moved.contains(p.id))
            c.box = QRectF(in.moved.value(p.id), QSizeF(out.width, out.height));
        else
            c.box = rectOf(restingBox(boxOf(area), c.placement, out.width, out.height));
        // Peeking needs a docked character with no event, and the user's own stays out while the
        // assistant is open, since that card hangs on it.
        c.peek = in.peekWhenIdle && !c.floating && !p.hasEvent && !(p.me && in.assistantOpen);
        const double f = c.peek ? kPeek : 0;
        QRectF visible = c.box;
        // A peeking character is pushed 0.44 of its box past its edge: at height 168 that is about
        // 74, so a box resting on the bottom edge leaves about 94 in view after the cut below.
        switch (c.edge) {
        case DockEdge::bottom: visible.translate(0, f * c.box.height()); break;
        case DockEdge::top: visible.translate(0, -f * c.box.height()); break;
        case DockEdge::left: visible.translate(-f * c.box.width(), 0); break;
        case DockEdge::right: visible.translate(f * c.box.width(), 0); break;
        }
        c.visible = c.floating ? visible : visible.intersected(area);
        out.hitRects.append(c.visible);
        // The full box is used, so this share of the region does not change when the character
        // goes between peeking and fully out.
        join(region, c.box.adjusted(-out.size, -out.size, out.size, out.size));
        // The private text replaces only friends' events, while the user's own stay readable. With
        // both event text and gesture message empty the bubble stays empty and gets no place
        // below.
        if (p.hasEvent) {
            if (in.privatePreview && !p.me)
                c.bubble = QStringLiteral("A little moment for you");
            else
                c.bubble = p.eventText.isEmpty() ? p.gestureMessage : p.eventText;
        }
        c.hugBack = p.hasEvent && !p.me && in.hugGesture;
        c.missed = p.me ? 0 : std::max(0, p.missed);
        c.quarterTurns = quarterTurns(c.edge);
        out.characters.append(c);
    }

    // The bubbles in the order their events came: each later one keeps apart from those before it
    // and from the panel, so none covers another.
    QList<int> speaking;
    for (int i = 0; i < out.characters.size(); ++i)
        if (!out.characters.at(i).bubble.isEmpty())
            speaking << i;
    // Each person appended exactly one character, so an index is valid in both lists. Stability
    // keeps people with equal arrival in list order.
    std::stable_sort(speaking.begin(), speaking.end(),
                     [&in](int a, int b) { return in.people.at(a).arrival < in.people.at(b).arrival; });
    QList<QRectF> taken;
    if (in.panel)
        taken << *in.panel;
    for (const int i : std::as_const(speaking)) {
        Character &c = out.characters[i];
        const double height = in.bubbleHeight ? in.bubbleHeight(c.bubble, c.hugBack) : 120;
        const QRectF natural = naturalBubble(c.visible, c.edge, area, out.size, height);
        QList<QRectF> neighbours;
        for (const Character &other : std::as_const(out.characters))
            if (other.id != c.id)
                neighbours << other.visible;
        c.bubblePlace = bubbleApart(natural, c.visible, c.edge, area, taken, neighbours);
        // Recorded even when the bubble had to keep its natural place, so later ones work around
        // where it really is.
        taken << *c.bubblePlace;
        join(region, c.bubblePlace->adjusted(-8, -8, 8, 8));
        // Only a bubble with the hug button adds a click rectangle. Its box gets the same shift as
        // the drawn bubble, so the two stay aligned.
        if (c.hugBack) {
            c.bubbleBox = bubbleBox(c.visible, c.edge, area, out.size)
                              .translated(c.bubblePlace->topLeft() - natural.topLeft());
            out.hitRects.append(*c.bubbleBox);
        }
    }
    // The pointer is taken only once the list has stopped growing, because an append may move the
    // elements and leave it dangling.
    for (const Character &c : std::as_const(out.characters))
        if (c.me)
            mine = &c;

    if (in.chatWith) {
        for (const Character &c : std::as_const(out.characters)) {
            if (c.id != *in.chatWith)
                continue;
            // The card is 340 by 420 with a margin of 8, hence 348 and 428. In an area from 0 to
            // 1920 a character centred at 1900 asks for 1730 and gets 1572, so the card ends at
            // 1912.
            const double x = clampTo(c.box.center().x() - 170, area.left() + 8, area.right() - 348);
            const double y = clampTo(c.box.top() - 428, area.top() + 8, area.bottom() - 428);
            out.miniChat = QRectF(x, y, 340, 420);
            out.hitRects.append(*out.miniChat);
            join(region, out.miniChat->adjusted(-8, -8, 8, 8));
            break;
        }
    }

    if (in.dueReminders > 0 || in.reminderResult) {
        // At most three reminders count towards the height: five due plus a result give 420 + 60 +
        // 10 = 490.
        const double hp = std::min(in.dueReminders, 3) * 140 + (in.reminderResult ? 60 : 0) + 10;
        const QPointF anchor = mine ? mine->box.center() : QPointF(area.right() - 186, area.bottom());
        const double x = clampTo(anchor.x() - 170, area.left() + 8, area.right() - 348);
        const double y = clampTo((mine ? mine->box.top() : area.bottom()) - hp - 8, area.top() + 8,
                                 area.bottom() - hp - 8);
        out.reminders = QRectF(x, y, 340, hp);
        out.hitRects.append(*out.reminders);
        join(region, out.reminders->adjusted(-8, -8, 8, 8));
    }

    if (in.assistantOpen) {
        const QPointF anchor = mine ? mine->box.center() : QPointF(area.right(), area.bottom());
        const double x = clampTo(anchor.x() - 190, area.left() + 8, area.right() - 388);
        const double y = clampTo(anchor.y() - 480 - 0.3 * out.height, area.top() + 8, area.bottom() - 488);
        out.assistant = QRectF(x, y, 380, 480);
        out.hitRects.append(*out.assistant);
        join(region, out.assistant->adjusted(-8, -8, 8, 8));
    }

    // A drag, an open menu or panel, or a character waiting to settle needs the whole overlay, so
    // the region is discarded.
    const bool whole = in.draggingId || in.menuOpen || !in.moved.isEmpty() || in.panelOpen;
    out.wanted = whole ? std::nullopt : region;
    return out;
}

bool CompanionLayout::settlesAtOnce(const QRectF &dropped, const QRectF &area)
{
    // The nearest side decides. A box already past an edge gives a negative distance and settles
    // too, while one exactly 48 away does not.
    const double d = std::min({dropped.left() - area.left(), area.right() - dropped.right(), dropped.top() - area.top(),
                               area.bottom() - dropped.bottom()});
    return d < kSnapDistance;
}

} // namespace zq
