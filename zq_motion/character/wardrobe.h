#pragma once

#include "zq_motion/character/look.h"

#include <QColor>
#include <QPainterPath>
#include <QString>

#include <optional>

namespace zq {

class Painter;

// The colours of a look and the clothing, hair, headwear and face layers of the drawn people.
class Wardrobe {
public:
    static QColor skinOf(const CharacterLook &look);
    static QColor hairOf(const CharacterLook &look);
    static QColor topOf(const CharacterLook &look);
    static QColor bottomOf(const CharacterLook &look);
    // The colour chip of a colour trait's value; nothing for other keys and unknown values.
    static std::optional<QColor> swatch(const QString &key, const QString &value);

    // Everything below the top: bare legs, bottoms and shoes.
    static void legs(const CharacterLook &look, const Painter &painter, const QColor &skin, double bodyWidth);
    static QPainterPath torso(const CharacterLook &look, double bodyWidth);
    static void top(const CharacterLook &look, const Painter &painter, const QColor &topColour, double bodyWidth);
    static void collar(const CharacterLook &look, const Painter &painter, const QColor &topColour, double bodyWidth);

    static void backHair(const CharacterLook &look, const Painter &painter, const QColor &hair);
    // True when it drew the style's front hair.
    static bool frontHair(const CharacterLook &look, const Painter &painter, const QColor &hair);
    // True when it drew the headwear.
    static bool headwear(const CharacterLook &look, const Painter &painter);

    static void eyewear(const CharacterLook &look, const Painter &painter);
    static void faceDetail(const CharacterLook &look, const Painter &painter, const QColor &skin);
    static void goatee(const Painter &painter, const QColor &hair);
};

} // namespace zq
