#pragma once

#include "zq_watch/call_link.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace zq {

// The floating cams: which people get a tile, and where the panel of tiles stands.
class CamTiles {
public:
    CamTiles() = delete;

    // A person of the room as the cams see them, in the room's order (the user first).
    struct Person {
        QString id;
        bool me = false;
        // The call's link to them (the call's failure for someone it gave up); the user's own is
        // always connected.
        CallLink link = CallLink::connecting;
        // What they announced; before anything arrives the camera counts as off, the microphone on.
        bool camera = false;
        bool microphone = true;
        bool screen = false;
        // Whether the call has a picture of them (the user's own preview, a friend's video).
        bool hasView = false;
    };

    struct Tile {
        QString key; // "cam-" and the person's identifier
        QString id;
        bool me = false;
        bool video = false; // the picture shows, else the failure or the waiting spinner
        bool muted = false;
        CallLink link = CallLink::connecting;
    };

    // One tile for everyone whose camera picture can show (a shared screen goes on the stage
    // instead), and one for every friend whose link is still being made or has failed.
    static QList<Tile> choose(const QList<Person> &people);

    // The tile sizes, cycled by the panel's button: 200 → 270 → 140 → 200.
    static int tileSize(int sizeIndex);
    static int nextSizeIndex(int sizeIndex);
    // "Bigger", or "Smaller" at the largest size.
    static QString sizeTip(int sizeIndex);

    struct Panel {
        QPointF topLeft;
        double width = 0;
        double height = 0; // what the tiles want, at most what is left below the top
    };
    // The panel of `tiles` tiles of `size` px in an area of `area`, at `position` (the top right
    // before the first drag), pulled back inside the area.
    static Panel place(const QSizeF &area, int size, int tiles, std::optional<QPointF> position);
};

} // namespace zq
