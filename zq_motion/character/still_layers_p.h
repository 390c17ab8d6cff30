#pragma once

// Internal to zq_motion: the still layers of the animal and creature painters.

#include "zq_motion/character/look.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

namespace zq {

class Painter;

// The still layers of a frame, drawn as cached pictures (PictureCache) under the frame's moving
// transforms: drawings added one after another are drawn together as picture `group` of the look at
// the next flush. A group must hold the same drawings whenever it is flushed for the same look.
class StillLayers {
public:
    StillLayers(const CharacterLook &look, const Painter &painter) : _look(look), _painter(painter) {}
    ~StillLayers() { Q_ASSERT(_pending.empty()); }

    void add(std::function<void(const Painter &)> draw) { _pending.push_back(std::move(draw)); }
    void flush(int group, const QRectF &area = QRectF(-60, -60, 520, 580), const QString &variant = {});
    // One drawing as its own picture, at once.
    void draw(int group, std::function<void(const Painter &)> draw, const QRectF &area, const QString &variant = {});

private:
    const CharacterLook &_look;
    const Painter &_painter;
    std::vector<std::function<void(const Painter &)>> _pending;
};

} // namespace zq
