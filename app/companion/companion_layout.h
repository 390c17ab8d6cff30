#pragma once

#include "zq_core/dock_placement.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

// Where everything on the desktop overlay goes, as a pure function of what there is to show.
// Rectangles are overlay coordinates.
struct CompanionLayout {
    static constexpr double kBaseSize = 112;
    static constexpr double kPeek = 0.44;
    // A drop closer than this to an edge settles at once.
    static constexpr double kSnapDistance = 48;

    struct Person {
        QString id; // upper-cased
        bool me = false;
        // The feed's event: whether there is one, its text and its gesture's own message.
        bool hasEvent = false;
        QString eventText;
        QString gestureMessage;
        int missed = 0;
        // When its event came, among the others' (lower: earlier).
        int arrival = 0;
    };

    struct Inputs {
        QList<Person> people; // friends first, the user last
        QRectF area;
        DockEdge dockEdge = DockEdge::bottom;
        double avatarScale = 1.0;
        bool peekWhenIdle = true;
        QMap<QString, DockPlacement> spots;
        bool privatePreview = false;
        bool assistantOpen = false;
        bool hugGesture = true;
        std::optional<QString> draggingId;
        QPointF dragPos;
        QHash<QString, QPointF> moved;
        std::optional<QString> chatWith;
        int dueReminders = 0;
        bool reminderResult = false;
        bool panelOpen = false;
        bool menuOpen = false;
        // The open app panel, which bubbles keep clear of where they can.
        std::optional<QRectF> panel;
        // The height of a bubble with its text and, when offered, its hug button; none: 120.
        std::function<double(const QString &text, bool hugBack)> bubbleHeight;
    };

    struct Character {
        QString id;
        bool me = false;
        DockPlacement placement;
        // The edge the feet point at: bottom while dragged or waiting to settle.
        DockEdge edge = DockEdge::bottom;
        bool floating = false;
        QRectF box;
        bool peek = false;
        // The part on screen; the part that takes clicks.
        QRectF visible;
        QString bubble;
        bool hugBack = false;
        std::optional<QRectF> bubbleBox;
        // Where the bubble and its hug button are drawn: above its character (beside it on the side
        // edges), or moved apart from the bubbles that came before and from the panel.
        std::optional<QRectF> bubblePlace;
        int missed = 0;
        // Clockwise quarter turns that point the feet at the edge.
        int quarterTurns = 0;
    };

    double size = kBaseSize;
    double width = 0;
    double height = 0;
    QList<Character> characters;
    std::optional<QRectF> miniChat;
    std::optional<QRectF> reminders;
    std::optional<QRectF> assistant;
    QList<QRectF> hitRects;
    // The part of the overlay the window must cover; none: all of it.
    std::optional<QRectF> wanted;

    static CompanionLayout of(const Inputs &in);
    // The bubble's width for a character size.
    static double bubbleWidth(double size) { return 1.6 * size; }
    // The space kept between bubbles that were moved apart.
    static constexpr double kBubbleGap = 6;
    // How far from its edge a docked character reaches when it is fully out, with a bubble of
    // three lines and the hug button above it: the band the app panel leaves clear.
    static double dockBand(double size) { return 1.5 * size + 112; }
    // Whether a character dropped with this box settles onto its edge at once.
    static bool settlesAtOnce(const QRectF &dropped, const QRectF &area);
};

} // namespace zq
