/*
 * Paints queued or single drawings through PictureCache as pictures of one look.
 */
#include "zq_motion/character/still_layers_p.h"

#include "zq_motion/character/picture_cache.h"

namespace zq {

void StillLayers::flush(int group, const QRectF &area, const QString &variant)
{
    if (_pending.empty())
        return;
    // Taken out first, so the queue is already empty while the drawings run.
    const auto pending = std::move(_pending);
    _pending.clear();
    PictureCache::draw(
        _look, group, _painter,
        [&pending](const Painter &q) {
            for (const auto &draw : pending)
                draw(q);
        },
        variant, area);
}

void StillLayers::draw(int group, std::function<void(const Painter &)> draw, const QRectF &area, const QString &variant)
{
    // Queued layers must be flushed first, or they would land on top of this one.
    Q_ASSERT(_pending.empty());
    PictureCache::draw(_look, group, _painter, draw, variant, area);
}

} // namespace zq
