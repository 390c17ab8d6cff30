/*
 * Lays out tiles left to right in wrapping rows, with one routine that both measures the height
 * for a width and moves the tiles, so the two agree.
 */
#include "app/chats/views/tile_grid.h"

#include "app/chats/views/picker_tile.h"

namespace zq {

namespace {
constexpr int kGap = 8;
}

TileGrid::TileGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileGrid::setTiles(const QList<PickerTile *> &tiles)
{
    // The old tiles are deleted at once, so the new list must not contain any of them.
    for (PickerTile *tile : std::as_const(_tiles))
        delete tile;
    _tiles = tiles;
    for (PickerTile *tile : std::as_const(_tiles)) {
        tile->setParent(this);
        // Needed because `setParent()` hides a widget.
        tile->show();
    }
    _place(width(), true);
    updateGeometry();
}

int TileGrid::_place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (PickerTile *tile : _tiles) {
        const QSize hint = tile->sizeHint();
        const int w = std::min(hint.width(), std::max(width, 1));
        // The `x > 0` test stops an overwide first tile from leaving an empty row. At width 200,
        // tiles of 90, 90 and 60 start at 0 and 98, then the third would end at 256 and wraps.
        if (x > 0 && x + w > width) {
            x = 0;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        if (apply)
            tile->setGeometry(x, y, w, hint.height());
        x += w + kGap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight;
}

int TileGrid::heightForWidth(int width) const
{
    return _place(width, false);
}

QSize TileGrid::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void TileGrid::resizeEvent(QResizeEvent *)
{
    _place(width(), true);
}

} // namespace zq
