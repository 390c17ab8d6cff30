#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace zq {

// The watch screen's line icons, drawn as strokes in a 24-unit box.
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
