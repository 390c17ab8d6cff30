#pragma once

#include "app/watch/views/couch_services.h"
#include "zq_motion/frame_source.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

namespace zq {

class WatchRoom;

// The reactions rising from their senders' seats over the whole page, each with its own wobble and
// drift; it never takes a click. A reaction of someone who has left is not drawn. Only the
// emojis' own rectangles repaint.
class ReactionLayer : public QWidget {
    Q_OBJECT
public:
    ReactionLayer(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~ReactionLayer() override;

    void refresh();

    struct Drawn {
        int serial = 0;
        QString emoji;
        QRectF box; // where the emoji stands now
        double opacity = 1;
    };
    // What the layer draws at this moment.
    QList<Drawn> drawn() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Rising {
        int serial = 0;
        QString from;
        QString emoji;
        double born = 0;
        double drift = 0;
        QRectF last;
    };
    QImage _picture(const QString &emoji, double ratio);
    void _tick();

    CouchServices _services;
    WatchRoom &_room;
    QList<Rising> _rising;
    QHash<QString, QImage> _pictures;
    SharedTicks::Id _ticks = 0;
};

} // namespace zq
