/*
 * Works out the floating cams as plain values, with no widget: choose() turns people into tiles,
 * and place() fits a panel for a number of tiles into an area.
 */
#include "app/watch/cam_tiles.h"

#include <algorithm>

namespace zq {

QList<CamTiles::Tile> CamTiles::choose(const QList<Person> &people)
{
    QList<Tile> tiles;
    for (const Person &person : people) {
        const CallLink link = person.me ? CallLink::connected : person.link;
        const bool video = person.camera && !person.screen && person.hasView;
        // Without a picture, only a friend whose link is not connected keeps a tile.
        if (!video && (person.me || link == CallLink::connected))
            continue;
        tiles.append({QStringLiteral("cam-") + person.id, person.id, person.me, video && link == CallLink::connected, !person.microphone, link});
    }
    return tiles;
}

int CamTiles::tileSize(int sizeIndex)
{
    static constexpr int sizes[] = {140, 200, 270};
    return sizes[std::clamp(sizeIndex, 0, 2)];
}

int CamTiles::nextSizeIndex(int sizeIndex)
{
    return (std::clamp(sizeIndex, 0, 2) + 1) % 3;
}

QString CamTiles::sizeTip(int sizeIndex)
{
    return sizeIndex >= 2 ? QStringLiteral("Smaller") : QStringLiteral("Bigger");
}

CamTiles::Panel CamTiles::place(const QSizeF &area, int size, int tiles, std::optional<QPointF> position)
{
    const double width = size + 16.0;
    const QPointF wanted = position.value_or(QPointF(area.width() - width - 16, 44));
    // Two tiles of 200 want 2 * 208 + 40 = 456 px; an area 400 high cuts that to 400, which forces
    // the top to 0.
    const double expected = std::min(tiles * (size + 8.0) + 40, area.height());
    Panel panel;
    // The inner max keeps the upper bound from going below 0, which std::clamp does not allow.
    panel.topLeft = QPointF(std::clamp(wanted.x(), 0.0, std::max(0.0, area.width() - width)),
                            std::clamp(wanted.y(), 0.0, std::max(0.0, area.height() - expected)));
    panel.width = width;
    panel.height = std::max(0.0, std::min(expected, area.height() - panel.topLeft.y()));
    return panel;
}

} // namespace zq
