#pragma once

#include "zq_motion/character/look.h"

#include <QWidget>

namespace zq {

// A still drawing of a look (its rest pose) in a square box; it repaints only when the look changes.
class StillCharacter : public QWidget {
    Q_OBJECT
public:
    StillCharacter(CharacterLook look, double size, QWidget *parent = nullptr);

    const CharacterLook &look() const { return _look; }
    void setLook(CharacterLook look);
    QSize sizeHint() const override;

    // Paints the rest pose of `look` into `box` at the painter's pixel ratio.
    static void paintLook(QPainter &painter, const CharacterLook &look, const QRectF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CharacterLook _look;
    double _size;
};

} // namespace zq
