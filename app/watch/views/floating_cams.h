#pragma once

#include "app/watch/views/couch_services.h"

#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace zq {

class CamTile;
class WatchRoom;

// The call's camera tiles floating over the watch screen in a small dark panel: a tile for each
// person with a picture, and for each friend whose call is still connecting or has failed. The
// panel is dragged anywhere inside the page and cycles through three tile sizes; it takes clicks
// only where it stands, and is gone while it has no tiles.
class FloatingCams : public QWidget {
    Q_OBJECT
public:
    FloatingCams(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~FloatingCams() override;

    void refresh();

    QWidget *panel() const { return _panel; }
    QAbstractButton *sizeButton() const { return _size; }
    QList<CamTile *> tiles() const;
    int sizeIndex() const { return _sizeIndex; }
    // Where the page's own controls end at the top: the panel starts below them.
    void setTopInset(int inset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();
    std::optional<QPointF> _wanted() const;

    CouchServices _services;
    WatchRoom &_room;
    int _sizeIndex = 1;
    int _topInset = 0;
    std::optional<QPointF> _position;
    QWidget *_panel;
    QAbstractButton *_size;
    QScrollArea *_scroll;
    QVBoxLayout *_column;
    QList<QString> _order;
    QMap<QString, QPointer<CamTile>> _tiles;
    std::optional<QPointF> _grab;   // where a drag began, in this view
    QPointF _grabbedAt;              // the panel's place then
};

} // namespace zq
