#pragma once

#include "zq_scenes/actor.h"

#include "zq_paint/canvas.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace zq {

class SceneFigures;
struct PixelReach;

// Draws one frame of a spark show: a table spark by its scene, any other by the fallback scene
// (the palette's diagonal, a soft ground, rising hearts or stars, and the bobbing avatar). Made
// anew for every frame; the picture follows from the fields alone.
class SceneCanvas {
public:
    QString id;
    double time = 0;          // seconds since the show began
    std::array<QColor, 3> colors;
    bool partner = false;
    bool reduceMotion = false;
    QImage avatar;            // null: no avatar (yet)
    double avatarScale = 1;
    QList<QImage> characters;
    QString title;
    QString detail;
    QString fontFamily;       // empty: the default family

    void paint(Canvas &canvas, const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;

    // Where particle i of the fallback scene is at scene time m.
    static QPointF particleAt(int i, double m);

private:
    // The fallback scene in stage units; says where the avatar stands.
    Actor _draw(const SceneFigures &figures) const;
    void _paintAvatar(QPainter &canvas, const Actor &actor, const std::optional<PixelReach> &reach) const;
};

} // namespace zq
