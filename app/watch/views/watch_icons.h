#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zq {

// The watch screen's icons in a 24-unit box: the toolkit's where it has them, drawn at the room's
// heavier stroke, and the few only the room needs.
enum class WatchIcon {
    play, pause, back10, forward10, mic, micOff, camera, cameraOff, shareScreen, stopShare, addPerson, logOut,
    dragHandle, expand, shrink, puzzle, openOutside
};

class WatchIcons {
public:
    WatchIcons() = delete;
    static void paint(QPainter &painter, WatchIcon icon, const QRectF &box, const QColor &colour);
};

} // namespace zq
