#pragma once

#include "zq_motion/character/look.h"

#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace zq {

// The frames a thumbnail cuts from the 400 × 460 box of a drawn character.
enum class ThumbFocus { head, feet, full };

// A look standing still, cut to a frame and centred in the widget. Drawn once into a pixmap at the
// screen's pixel ratio and drawn again only when the frame, the character, the style or a trait
// changes (or the size or ratio).
class CharacterThumb : public QWidget {
    Q_OBJECT
public:
    CharacterThumb(CharacterLook look, ThumbFocus focus, QWidget *parent = nullptr);

    const CharacterLook &look() const { return _look; }
    ThumbFocus focus() const { return _focus; }
    void setLook(const CharacterLook &look);
    void setFocus(ThumbFocus focus);
    // How often the look was drawn.
    int renders() const { return _renders; }

    static QRectF frameOf(ThumbFocus focus);
    // Draws the look cut to `focus` into `box` (in the painter's units).
    static void paintLook(QPainter &painter, const CharacterLook &look, ThumbFocus focus, const QSizeF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CharacterLook _look;
    ThumbFocus _focus;
    QPixmap _cache;
    bool _stale = true;
    int _renders = 0;
};

} // namespace zq
