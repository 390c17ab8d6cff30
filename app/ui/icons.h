#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace zq {

// The app's line icons, drawn as paths in a 24-unit box.
enum class Icon {
    lock, lockOpen, copy, devices, key, laptop, desktop, chevronDown, chevronRight, close,
    // The home screen's and the chat's.
    chats, paw, sofa, brush, gear, dots, info, paste, clock, eye, pin, pinFilled, check, closeSmall, addPerson,
    // The avatar wizard's.
    upload,
    // The settings' and the studio's.
    person, play, dice, undo, restart, sparkles, face, scissors, hanger,
    // The Couch's.
    pause, microphone, microphoneOff, camera, cameraOff, expand, puzzle, window,
    // The Couch's room: its solid play and pause, skipping ten seconds, sharing, leaving, the cams' panel.
    playSolid, pauseSolid, back10, forward10, shareScreen, stopShare, logOut, dragHandle, shrink, openOutside
};

class Icons {
public:
    // The outline of the icon in a 24 × 24 box; stroked, not filled.
    static QPainterPath path(Icon icon);
    // The icon's solid shapes in the same box, filled and never stroked (empty for most icons).
    static QPainterPath solid(Icon icon);
    // Strokes the icon into `box` in `colour`; `filled` fills the closed shapes as well (a closed lock).
    // The filled pin and the dots are always filled.
    static void paint(QPainter &painter, Icon icon, const QRectF &box, const QColor &colour, bool filled = false);
    // The Couch's room's way: a heavier stroke, the solid shapes filled, and "10" inside the skips.
    static void paintBold(QPainter &painter, Icon icon, const QRectF &box, const QColor &colour);
    // The icon as a QIcon of `size` pixels, sharp at the density of the screen.
    static QIcon icon(Icon icon, const QColor &colour, int size);
};

} // namespace zq
