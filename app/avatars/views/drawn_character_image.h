#pragma once

#include "zq_motion/character/look.h"

#include <QHashFunctions>
#include <QImage>

namespace zq {

// A drawn look as a still raster picture (the rest pose), for places that need an image rather than
// a view. It is its own cache key: equal looks (traits in any order) at the same size share one raster.
class DrawnCharacterImage {
public:
    DrawnCharacterImage(CharacterLook look, int size = 512);

    const CharacterLook &look() const { return _look; }
    int size() const { return _size; }

    // The rest pose of the look in a size × size image at scale 1.
    QImage image() const;

    // Same character, style, size and trait map (order ignored).
    friend bool operator==(const DrawnCharacterImage &a, const DrawnCharacterImage &b);

    // Whether two looks draw the same (character, style and trait map, order ignored).
    static bool sameLook(const CharacterLook &a, const CharacterLook &b);

private:
    CharacterLook _look;
    int _size;
};

// Character, style, size and an order-independent hash of "key=value".
size_t qHash(const DrawnCharacterImage &image, size_t seed = 0);

} // namespace zq
