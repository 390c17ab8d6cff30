#include "app/companion/companion_layout.h"

#include <algorithm>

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

double clampTo(double value, double low, double high)
{
    return std::clamp(value, low, std::max(low, high));
}

void join(std::optional<QRectF> &region, const QRectF &rect)
{
    region = region ? region->united(rect) : rect;
}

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
    const double cx = clampTo(r.center().x(), area.left() + b / 2, area.right() - b / 2);
    switch (edge) {
    case DockEdge::bottom: return QRectF(cx - b / 2, r.top() - 124, b, 120);
    case DockEdge::top: return QRectF(cx - b / 2, r.bottom() + 4, b, 120);
    case DockEdge::left: return QRectF(r.right() + 6, r.center().y() - 20, b, 120);
    case DockEdge::right: return QRectF(r.left() - b - 6, r.center().y() - 20, b, 120);
    }
    return {};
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
        c.peek = in.peekWhenIdle && !c.floating && !p.hasEvent && !(p.me && in.assistantOpen);
        const double f = c.peek ? kPeek : 0;
        QRectF visible = c.box;
        switch (c.edge) {
        case DockEdge::bottom: visible.translate(0, f * c.box.height()); break;
        case DockEdge::top: visible.translate(0, -f * c.box.height()); break;
        case DockEdge::left: visible.translate(-f * c.box.width(), 0); break;
        case DockEdge::right: visible.translate(f * c.box.width(), 0); break;
        }
        c.visible = c.floating ? visible : visible.intersected(area);
        out.hitRects.append(c.visible);
        join(region, c.box.adjusted(-out.size, -out.size, out.size, out.size));
        if (p.hasEvent) {
            if (in.privatePreview && !p.me)
                c.bubble = QStringLiteral("A little moment for you");
            else
                c.bubble = p.eventText.isEmpty() ? p.gestureMessage : p.eventText;
        }
        c.hugBack = p.hasEvent && !p.me && in.hugGesture;
        c.missed = p.me ? 0 : std::max(0, p.missed);
        c.quarterTurns = quarterTurns(c.edge);
        if (!c.bubble.isEmpty() && c.hugBack) {
            c.bubbleBox = bubbleBox(c.visible, c.edge, area, out.size);
            out.hitRects.append(*c.bubbleBox);
        }
        out.characters.append(c);
    }
    for (const Character &c : std::as_const(out.characters))
        if (c.me)
            mine = &c;

    if (in.chatWith) {
        for (const Character &c : std::as_const(out.characters)) {
            if (c.id != *in.chatWith)
                continue;
            const double x = clampTo(c.box.center().x() - 170, area.left() + 8, area.right() - 348);
            const double y = clampTo(c.box.top() - 428, area.top() + 8, area.bottom() - 428);
            out.miniChat = QRectF(x, y, 340, 420);
            out.hitRects.append(*out.miniChat);
            join(region, out.miniChat->adjusted(-8, -8, 8, 8));
            break;
        }
    }

    if (in.dueReminders > 0 || in.reminderResult) {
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

    const bool whole = in.draggingId || in.menuOpen || !in.moved.isEmpty() || in.panelOpen;
    out.wanted = whole ? std::nullopt : region;
    return out;
}

bool CompanionLayout::settlesAtOnce(const QRectF &dropped, const QRectF &area)
{
    const double d = std::min({dropped.left() - area.left(), area.right() - dropped.right(), dropped.top() - area.top(),
                               area.bottom() - dropped.bottom()});
    return d < kSnapDistance;
}

} // namespace zq
