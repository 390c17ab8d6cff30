#include "app/companion/companion_layout.h"

#include <gtest/gtest.h>

using namespace zq;

namespace {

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
    in.people << me;
    return in;
}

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
        EXPECT_NEAR(ch.visible.height(), 0.56 * h, 1e-9);
        EXPECT_NEAR(ch.visible.top(), 875 - 0.56 * h, 1e-9);
        EXPECT_TRUE(layout.hitRects.contains(ch.visible));
    }
    // The window covers the characters grown by their size.
    ASSERT_TRUE(layout.wanted);
    EXPECT_EQ(layout.wanted->bottom(), 875 + 112);
    EXPECT_NEAR(layout.wanted->left(), 0.63 * (1440 - w) - 112, 1e-9);
}

TEST(CompanionLayout, SpotsOnEachEdgeTurnTheCharacterAndPeekTowardsTheEdge)
{
    struct Case {
        DockEdge edge;
        int turns;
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
        EXPECT_EQ(ch.bubbleBox.has_value(), c.hugBack) << c.what;
        if (ch.bubbleBox) {
            EXPECT_EQ(ch.bubbleBox->bottom(), ch.visible.top() - 4) << c.what;
            EXPECT_EQ(ch.bubbleBox->width(), 1.6 * 112);
            EXPECT_TRUE(layout.hitRects.contains(*ch.bubbleBox));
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
    const CompanionLayout::Character &me = layout.characters.last();
    EXPECT_FALSE(me.peek); // the assistant is open beside it
    ASSERT_TRUE(layout.assistant && layout.miniChat && layout.reminders);
    EXPECT_EQ(layout.assistant->size(), QSizeF(380, 480));
    EXPECT_NEAR(layout.assistant->center().x(), me.box.center().x(), 1e-9);
    EXPECT_EQ(layout.reminders->height(), 430);
    EXPECT_EQ(layout.reminders->bottom(), me.box.top() - 8);
    in.reminderResult = true;
    EXPECT_EQ(CompanionLayout::of(in).reminders->height(), 490);
    const CompanionLayout::Character &b = layout.characters.at(1);
    EXPECT_EQ(layout.miniChat->bottom(), b.box.top() - 8);
    for (const QRectF &panel : {*layout.assistant, *layout.miniChat, *layout.reminders})
        EXPECT_TRUE(layout.hitRects.contains(panel));

    // A friend on the top edge: the mini chat stays inside the area.
    in.spots.insert("B", DockPlacement{DockEdge::top, 0});
    layout = CompanionLayout::of(in);
    EXPECT_EQ(layout.miniChat->topLeft(), QPointF(8, 8));

    // Without my character the reminders sit at the bottom right.
    in.people.removeLast();
    in.assistantOpen = false;
    in.chatWith.reset();
    layout = CompanionLayout::of(in);
    EXPECT_EQ(layout.reminders->bottomRight(), QPointF(1440 - 186 - 170 + 340, 875 - 8));
}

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
    EXPECT_EQ(a.visible, QRectF(-50, 300, 1.4 * 112, 1.5 * 112));
}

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
    EXPECT_EQ(snapped.edge, DockEdge::bottom);
}

} // namespace
