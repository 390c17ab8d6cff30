#pragma once

#include "app/watch/views/couch_services.h"

#include <QWidget>

namespace zq {

class WatchRoom;

// The open room as a full-window theatre: lights, top bar, stage, controls and seats, with the call's
// cams and the rising reactions over them. It reads the room and acts only through its operations.
class WatchScreen : public QWidget {
    Q_OBJECT
public:
    WatchScreen(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~WatchScreen() override;

private:
    CouchServices _services;
    WatchRoom &_room;
};

} // namespace zq
