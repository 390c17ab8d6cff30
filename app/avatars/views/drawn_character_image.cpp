/*
 * Makes a drawn look at a given size comparable and hashable, and fetches its picture from the
 * idle image cache. Both the comparison and the hash disregard the order of the traits.
 */
#include "app/avatars/views/drawn_character_image.h"

#include "zq_motion/character/idle_images.h"

#include <QMap>

namespace zq {

namespace {

// The map sorts by key, so the same traits listed in another order compare equal.
QMap<QString, QString> traitMap(const CharacterLook &look)
{
    QMap<QString, QString> map;
    for (const auto &[key, value] : look.traits())
        map.insert(key, value);
    return map;
}

} // namespace

DrawnCharacterImage::DrawnCharacterImage(CharacterLook look, int size) : _look(std::move(look)), _size(size)
{
}

bool DrawnCharacterImage::sameLook(const CharacterLook &a, const CharacterLook &b)
{
    return a.character() == b.character() && a.style() == b.style() && traitMap(a) == traitMap(b);
}

bool operator==(const DrawnCharacterImage &a, const DrawnCharacterImage &b)
{
    return a._size == b._size && DrawnCharacterImage::sameLook(a._look, b._look);
}

size_t qHash(const DrawnCharacterImage &image, size_t seed)
{
    size_t traits = 0;
    // A sum comes out the same in any order; the "=" keeps "ab" with "c" apart from "a" with "bc".
    for (const auto &[key, value] : image.look().traits())
        traits += qHash(key + u'=' + value);
    return qHashMulti(seed, image.look().character(), int(image.look().style()), image.size(), traits);
}

QImage DrawnCharacterImage::image() const
{
    // The idle cache's still frame is the renderer's rest pose: reduced motion, time 0, eyes open.
    QImage still = IdleImages::of(_look, QSizeF(_size, _size), false, false, 1.0);
    // QImage is implicitly shared, so setting the ratio on this copy leaves the cached frame
    // alone.
    still.setDevicePixelRatio(1.0);
    return still;
}

} // namespace zq
