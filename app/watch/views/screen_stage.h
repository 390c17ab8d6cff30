#pragma once

#include "app/watch/views/couch_services.h"

#include <QWidget>

namespace zq {

class Popcorn;
class StageChip;
class VideoPicture;
class WatchRoom;

// A friend's shared screen filling the stage, with a chip that says whose it is; the popcorn
// waits until the first picture arrives.
class ScreenStage : public QWidget {
    Q_OBJECT
public:
    ScreenStage(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);

    void refresh();
    bool showsScreen() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    CouchServices _services;
    WatchRoom &_room;
    VideoPicture *_picture;
    Popcorn *_waiting;
    StageChip *_chip;
    QMetaObject::Connection _firstFrame;
};

} // namespace zq
