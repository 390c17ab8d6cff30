#pragma once

#include <QList>
#include <QWidget>

namespace zq {

class PickerTile;

// The tiles of one picker page in wrapping rows, 8 apart both ways; its height follows its width.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    explicit TileGrid(QWidget *parent = nullptr);

    // Takes the tiles over, in order, in place of the ones before.
    void setTiles(const QList<PickerTile *> &tiles);
    const QList<PickerTile *> &tiles() const { return _tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int _place(int width, bool apply) const;

    QList<PickerTile *> _tiles;
};

} // namespace zq
