/*
 * Checks the geometry of the desktop companions: where characters, bubbles and panels go, which
 * parts take clicks and how much of the screen the window must cover. Each layout test fills an
 * Inputs value, passes it to CompanionLayout::of and compares the rectangles it returns, so no
 * widget or clock is involved. Expected numbers are worked out from a character size of 112 and
 * the area given. The last test covers the two steps after a drop: whether it settles at once, and
 * to which edge it snaps.
 */
#include "app/companion/companion_layout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zq;

namespace {

// The expected positions follow from this size: a character 156.8 wide leaves 1283.2 to move in
// along the bottom edge.
const QRectF kArea(0, 0, 1440, 875);

CompanionLayout::Person friendNamed(const QString &id)
{
    CompanionLayout::Person p;
    p.id = id;
    return p;
}

CompanionLayout::Inputs threeFriendsAndMe()
{
    CompanionLayout::Inputs in;
    in.area = kArea;
    in.people = {friendNamed("A"), friendNamed("B"), friendNamed("C")};
    CompanionLayout::Person me = friendNamed("ME");
    me.me = true;
    // ME must stay last: other tests reach it with characters.last() and drop it with
    // removeLast().
    in.people << me;
    return in;
}

// Places are handed out in the order of the people, from 0.9 leftwards in steps of 0.09, which
// puts ME at 0.63. The value is a share of the free width, not of the whole width: A's left side
// is 0.9 × 1283.2 = 1154.88.
TEST(CompanionLayout, CharactersLineUpOnTheDockEdgeAndPeekOutOfIt)
{
    const CompanionLayout layout = CompanionLayout::of(threeFriendsAndMe());
    ASSERT_EQ(layout.characters.size(), 4);
    const double w = 1.4 * 112, h = 1.5 * 112;
    struct Case {
        int index;
        double along;
    };
    for (const Case c : {Case{0, 0.9}, Case{1, 0.81}, Case{2, 0.72}, Case{3, 0.63}}) {
        const CompanionLayout::Character &ch = layout.characters.at(c.index);
        EXPECT_NEAR(ch.placement.along, c.along, 1e-9) << c.index;
        EXPECT_NEAR(ch.box.left(), c.along * (1440 - w), 1e-9) << c.index;
        EXPECT_EQ(ch.box.bottom(), 875);
        // Peeking: only 56 % of the character is on screen, and only that part takes clicks.
        EXPECT_TRUE(ch.peek);
        // 0.56 × 168 = 94.08, so the visible part starts at 780.92, while the box stays whole and
        // ends on the area's edge.
        EXPECT_NEAR(ch.visible.height(), 0.56 * h, 1e-9);
        EXPECT_NEAR(ch.visible.top(), 875 - 0.56 * h, 1e-9);
        EXPECT_TRUE(layout.hitRects.contains(ch.visible));
    }
    // The window covers the characters grown by their size.
    ASSERT_TRUE(layout.wanted);
    // 987 lies below the area, so the wanted rectangle is not cut to it. The left side comes from
    // ME, the leftmost character: 808.416 − 112 = 696.416.
    EXPECT_EQ(layout.wanted->bottom(), 875 + 112);
    EXPECT_NEAR(layout.wanted->left(), 0.63 * (1440 - w) - 112, 1e-9);
}

TEST(CompanionLayout, SpotsOnEachEdgeTurnTheCharacterAndPeekTowardsTheEdge)
{
    struct Case {
        DockEdge edge;
        int turns;
        // The shift is 1 − 0.56 = 0.44 of the box, pointing out of the screen. At the bottom that
        // is 0.44 × 168 = 73.92 px down, and cutting the result to the area leaves the 94.08 px
        // that show.
        QPointF visibleShift; // as fractions of the box
    };
    const Case cases[] = {
        {DockEdge::bottom, 0, {0, 0.44}},
        {DockEdge::top, 2, {0, -0.44}},
        {DockEdge::left, 1, {-0.44, 0}},
        {DockEdge::right, 3, {0.44, 0}},
    };
    for (const Case &c : cases) {
        CompanionLayout::Inputs in;
        in.area = kArea;
        in.people = {friendNamed("A")};
        in.spots.insert("A", DockPlacement{c.edge, 0.5});
        const CompanionLayout::Character ch = CompanionLayout::of(in).characters.first();
        EXPECT_EQ(ch.quarterTurns, c.turns);
        const QRectF shifted = ch.box.translated(c.visibleShift.x() * ch.box.width(), c.visibleShift.y() * ch.box.height());
        EXPECT_EQ(ch.visible, shifted.intersected(kArea)) << dockEdgeName(c.edge).toStdString();
    }
}

// The bubble takes the event's text, or the gesture's message when that is empty. A private
// preview replaces a friend's words but not my own. The hug button needs both a friend and a hug
// in the catalogue; an event also ends the peek.
TEST(CompanionLayout, AnEventShowsTheBubbleAndHugBackForFriendsOnly)
{
    struct Case {
        const char *what;
        QString text;
        bool privatePreview;
        bool me;
        bool hugGesture;
        QString bubble;
        bool hugBack;
    };
    const Case cases[] = {
        {"the moment's text", "Miss you", false, false, true, "Miss you", true},
        {"no text: the gesture's message", "", false, false, true, "Sending you a hug", true},
        {"private preview hides a friend's text", "Miss you", true, false, true, "A little moment for you", true},
        {"not my own text", "Miss you", true, true, true, "Miss you", false},
        {"no hug in the catalogue", "Hi", false, false, false, "Hi", false},
    };
    for (const Case &c : cases) {
        CompanionLayout::Inputs in;
        in.area = kArea;
        CompanionLayout::Person p = friendNamed("B");
        p.me = c.me;
        p.hasEvent = true;
        p.eventText = c.text;
        p.gestureMessage = "Sending you a hug";
        in.people = {p};
        in.privatePreview = c.privatePreview;
        in.hugGesture = c.hugGesture;
        const CompanionLayout layout = CompanionLayout::of(in);
        const CompanionLayout::Character &ch = layout.characters.first();
        EXPECT_FALSE(ch.peek) << c.what;
        EXPECT_EQ(ch.bubble, c.bubble) << c.what;
        EXPECT_EQ(ch.hugBack, c.hugBack) << c.what;
        // bubbleBox exists only together with the hug button. My own bubble has text but no
        // bubbleBox, as there is nothing in it to click.
        EXPECT_EQ(ch.bubbleBox.has_value(), c.hugBack) << c.what;
        if (ch.bubbleBox) {
            EXPECT_EQ(ch.bubbleBox->bottom(), ch.visible.top() - 4) << c.what;
            EXPECT_EQ(ch.bubbleBox->width(), 1.6 * 112);
            EXPECT_TRUE(layout.hitRects.contains(*ch.bubbleBox));
        }
    }
}

// Each case gives some speakers, an area and perhaps a panel. Rules that hold for every case are
// checked first: inside the area, clear of the panel, apart from each other and nearest to the own
// character. The exact places come last, where a case lists them.
TEST(CompanionLayout, BubblesNeverCoverEachOtherNorGoUnderThePanel)
{
    // Bubbles 179.2 wide; mine (no hug button) 70 high, a friend's with its button 90.
    const auto height = [](const QString &, bool hugBack) { return hugBack ? 90.0 : 70.0; };
    struct Speaker {
        QString id;
        bool me;
        // The lower number came first and gets its place first; later bubbles make way for it.
        // This is independent of the order in the list, which decides the places of the
        // characters.
        int arrival;
        // Left empty, the character takes its default place on the bottom edge.
        std::optional<DockPlacement> spot;
    };
    struct Case {
        const char *what;
        // The area's height sets the bubble heights: at 868 a character's top is 700, so a
        // friend's bubble starts at 700 − 4 − 90 = 606 and mine at 626.
        QRectF area;
        QList<Speaker> speakers;
        std::optional<QRectF> panel;
        // Where each bubble goes, in the speakers' order.
        QList<QRectF> places;
    };
    const double b = 1.6 * 112;
    // Bubbles stay 6 px apart. When my welcome is first it is centred over me at 1028.192, and the
    // friend's starts at 1028.192 + 179.2 + 6 = 1213.392. In the 1280 case A ends at 1167.68,
    // leaving 112.32 px beside it, too little for 179.2, so its bubble is set against the right
    // edge at 1100.8 and covers part of A. With the panel ending at x 1190, the friend's bubble
    // starts at 1196.
    const Case cases[] = {
        {"alone: above its character", {0, 0, 1440, 868}, {{"A", false, 0, {}}}, {},
         {{0.9 * (1440 - 156.8) + 78.4 - b / 2, 700 - 4 - 90, b, 90}}},
        {"my welcome first, then a friend beside it: the friend's goes past mine",
         {0, 0, 1440, 868},
         {{"A", false, 1, {}}, {"ME", true, 0, {}}},
         {},
         {{1028.192 + b + 6, 606, b, 90}, {1028.192, 626, b, 70}}},
        {"the friend first: mine goes past the friend's",
         {0, 0, 1440, 868},
         {{"A", false, 0, {}}, {"ME", true, 1, {}}},
         {},
         {{1143.68, 606, b, 90}, {1143.68 - 6 - b, 626, b, 70}}},
        {"the panel over their places: each beside its character, low against the edge",
         {0, 0, 1280, 688},
         {{"A", false, 1, {}}, {"ME", true, 0, {}}},
         QRectF(90, 0, 1100, 520),
         {{1280 - b, 688 - 4 - 90, b, 90}, {909.792 - 6 - b, 688 - 4 - 70, b, 70}}},
        {"on the left edge: the later one below the first",
         {0, 0, 1440, 868},
         {{"A", false, 0, DockPlacement{DockEdge::left, 0.5}}, {"B", false, 1, DockPlacement{DockEdge::left, 0.6}}},
         {},
         {{174, 414, b, 90}, {174, 510, b, 90}}},
        {"a panel down to the characters: mine low beside me, the friend's over the friend past the panel",
         {0, 0, 1440, 875},
         {{"A", false, 1, {}}, {"ME", true, 0, {}}},
         QRectF(90, 20, 1100, 687),
         {{1196, 707 - 4 - 90, b, 90}, {1039.392 - 6 - b, 875 - 4 - 70, b, 70}}},
        {"three on the top edge", {0, 0, 1440, 868},
         {{"A", false, 0, DockPlacement{DockEdge::top, 0.5}}, {"B", false, 1, DockPlacement{DockEdge::top, 0.52}},
          {"C", false, 2, DockPlacement{DockEdge::top, 0.54}}},
         {}, {}},
    };
    for (const Case &c : cases) {
        CompanionLayout::Inputs in;
        in.area = c.area;
        in.panel = c.panel;
        // The rectangle and the open flag are separate inputs, so both must be set for the panel
        // to count here.
        in.panelOpen = c.panel.has_value();
        in.bubbleHeight = height;
        for (const Speaker &s : c.speakers) {
            CompanionLayout::Person p = friendNamed(s.id);
            p.me = s.me;
            p.hasEvent = true;
            p.eventText = QStringLiteral("hello");
            p.arrival = s.arrival;
            if (s.spot)
                in.spots.insert(s.id, *s.spot);
            in.people << p;
        }
        const CompanionLayout layout = CompanionLayout::of(in);
        QList<QRectF> places;
        for (const CompanionLayout::Character &ch : layout.characters) {
            // Each speaker has a bubblePlace, with or without a button. Characters come back in
            // the order of the people, so index i means the same speaker in places, characters and
            // c.places.
            ASSERT_TRUE(ch.bubblePlace) << c.what;
            places << *ch.bubblePlace;
            // A bubble ending exactly on the area's edge counts as inside, as the friend's does in
            // the 1280 case.
            EXPECT_TRUE(c.area.contains(*ch.bubblePlace)) << c.what << " " << ch.id.toStdString();
            if (c.panel) {
                EXPECT_FALSE(c.panel->intersects(*ch.bubblePlace)) << c.what << " " << ch.id.toStdString();
            }
            // The hug button takes clicks where it is drawn: at the bubble's foot.
            if (ch.bubbleBox) {
                EXPECT_TRUE(layout.hitRects.contains(*ch.bubbleBox));
                EXPECT_TRUE(ch.bubbleBox->contains(QPointF(ch.bubblePlace->center().x(), ch.bubblePlace->bottom() - 10)))
                    << c.what;
            }
        }
        const auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
        for (int i = 0; i < places.size(); ++i) {
            for (int j = i + 1; j < places.size(); ++j) {
                EXPECT_FALSE(places.at(i).intersects(places.at(j))) << c.what << " " << i << " and " << j;
            }
            // Each bubble reads as its own character's: it is nearer to it than to any other.
            for (int j = 0; j < places.size(); ++j) {
                if (j != i) {
                    EXPECT_LT(distance(places.at(i).center(), layout.characters.at(i).visible.center()),
                              distance(places.at(i).center(), layout.characters.at(j).visible.center()))
                        << c.what << " " << i;
                }
            }
        }
        // A case without listed places, such as the three on the top edge, skips this loop and
        // relies on the general rules above.
        for (int i = 0; i < c.places.size(); ++i) {
            EXPECT_NEAR(places.at(i).x(), c.places.at(i).x(), 1e-6) << c.what << " " << i;
            EXPECT_NEAR(places.at(i).y(), c.places.at(i).y(), 1e-6) << c.what << " " << i;
            EXPECT_EQ(places.at(i).size(), c.places.at(i).size()) << c.what << " " << i;
        }
    }
}

TEST(CompanionLayout, PanelsSitBesideTheirCharacterInsideTheArea)
{
    CompanionLayout::Inputs in = threeFriendsAndMe();
    in.assistantOpen = true;
    in.chatWith = QStringLiteral("B");
    in.dueReminders = 5;
    CompanionLayout layout = CompanionLayout::of(in);
    // This reference, like b below, points into layout, so it must not be used once layout is
    // assigned again further down.
    const CompanionLayout::Character &me = layout.characters.last();
    EXPECT_FALSE(me.peek); // the assistant is open beside it
    ASSERT_TRUE(layout.assistant && layout.miniChat && layout.reminders);
    EXPECT_EQ(layout.assistant->size(), QSizeF(380, 480));
    EXPECT_NEAR(layout.assistant->center().x(), me.box.center().x(), 1e-9);
    EXPECT_EQ(layout.reminders->height(), 430);
    // My box starts at 875 − 168 = 707, so the reminders end at 699.
    EXPECT_EQ(layout.reminders->bottom(), me.box.top() - 8);
    in.reminderResult = true;
    // A result line adds 60 px to the same five reminders.
    EXPECT_EQ(CompanionLayout::of(in).reminders->height(), 490);
    const CompanionLayout::Character &b = layout.characters.at(1);
    EXPECT_EQ(layout.miniChat->bottom(), b.box.top() - 8);
    for (const QRectF &panel : {*layout.assistant, *layout.miniChat, *layout.reminders})
        EXPECT_TRUE(layout.hitRects.contains(panel));

    // A friend on the top edge: the mini chat stays inside the area.
    in.spots.insert("B", DockPlacement{DockEdge::top, 0});
    layout = CompanionLayout::of(in);
    // Above a character on the top edge the card would leave the screen, so it is held 8 px from
    // the top and left edges.
    EXPECT_EQ(layout.miniChat->topLeft(), QPointF(8, 8));

    // Without my character the reminders sit at the bottom right.
    in.people.removeLast();
    in.assistantOpen = false;
    in.chatWith.reset();
    layout = CompanionLayout::of(in);
    // That is 1424 across and 867 down: 16 px short of the right edge and 8 px above the bottom.
    EXPECT_EQ(layout.reminders->bottomRight(), QPointF(1440 - 186 - 170 + 340, 875 - 8));
}

// An empty wanted stands for the whole overlay. The first check shows that it is set at rest, so
// each change below is what clears it.
TEST(CompanionLayout, TheWholeOverlayIsWantedWhileDraggingSettlingWithTheMenuOrThePanel)
{
    CompanionLayout::Inputs in = threeFriendsAndMe();
    ASSERT_TRUE(CompanionLayout::of(in).wanted);
    struct Case {
        const char *what;
        std::function<void(CompanionLayout::Inputs &)> change;
    };
    const Case cases[] = {
        {"dragging", [](auto &i) { i.draggingId = QStringLiteral("A"); i.dragPos = QPointF(600, 300); }},
        {"waiting to settle", [](auto &i) { i.moved.insert(QStringLiteral("A"), QPointF(600, 300)); }},
        {"quick menu", [](auto &i) { i.menuOpen = true; }},
        {"app panel", [](auto &i) { i.panelOpen = true; }},
    };
    for (const Case &c : cases) {
        // Every case starts from a fresh copy, so that one change cannot hide the lack of effect
        // of another.
        CompanionLayout::Inputs changed = in;
        c.change(changed);
        const CompanionLayout layout = CompanionLayout::of(changed);
        EXPECT_FALSE(layout.wanted) << c.what;
    }
    // A dragged character stands upright where it is, whole, and does not peek.
    in.draggingId = QStringLiteral("A");
    in.dragPos = QPointF(-50, 300);
    const CompanionLayout::Character a = CompanionLayout::of(in).characters.first();
    EXPECT_EQ(a.edge, DockEdge::bottom);
    EXPECT_FALSE(a.peek);
    // dragPos is the top left corner of the box, and the part left of the area is not cut off
    // while dragging.
    EXPECT_EQ(a.visible, QRectF(-50, 300, 1.4 * 112, 1.5 * 112));
}

// The gap between the box and an edge must be under 48 px: 47.9 settles, 48 waits. Near the bottom
// the gap is measured from the box's lower side, 875 − 168 − 47.9 = 659.1 for its top. A box
// partly outside settles too.
TEST(CompanionLayout, ADropNearAnEdgeSettlesAtOnce)
{
    const QSizeF size(156.8, 168);
    struct Case {
        QPointF at;
        bool atOnce;
    };
    const Case cases[] = {
        {{30, 400}, true},                 // 30 px from the left
        {{47.9, 400}, true},
        {{48, 400}, false},
        {{600, 875 - 168 - 47.9}, true},   // near the bottom
        {{600, 300}, false},               // the middle waits
        {{-20, 300}, true},                // partly outside
    };
    for (const Case &c : cases)
        EXPECT_EQ(CompanionLayout::settlesAtOnce(QRectF(c.at, size), kArea), c.atOnce) << c.at.x() << "," << c.at.y();
    // Snapping then follows the centre rule: 30 px from the left, but nearer the bottom by the centre.
    const DockPlacement snapped = snapDock(Box{0, 0, 1440, 875}, Box{30, 690, 156.8, 168});
    // The centre is at (108.4, 774), which is 108.4 px from the left edge but only 101 px from the
    // bottom one.
    EXPECT_EQ(snapped.edge, DockEdge::bottom);
}

} // namespace
