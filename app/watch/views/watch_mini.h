#pragma once

#include "app/watch/views/couch_services.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;

namespace zq {

class MiniButton;
class MiniFace;
class WatchRoom;

// The room while the app's window floats small over everything: the lights, a face for each person
// present, and a row of controls (play, reactions, microphone, camera, back to the room). It reads
// the room and acts only through its operations and the center's.
class WatchMini : public QWidget {
    Q_OBJECT
public:
    WatchMini(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~WatchMini() override;

    QList<MiniFace *> faces() const { return _faces; }
    MiniButton *playButton() const { return _play; }
    MiniButton *micButton() const { return _mic; }
    MiniButton *camButton() const { return _cam; }
    MiniButton *backButton() const { return _back; }
    QList<MiniButton *> reactionButtons() const { return _reactions; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _rebuild();

    CouchServices _services;
    WatchRoom &_room;
    QWidget *_row = nullptr;
    QHBoxLayout *_faceRow = nullptr;
    QList<MiniFace *> _faces;
    MiniButton *_play = nullptr;
    QList<MiniButton *> _reactions;
    MiniButton *_mic = nullptr;
    MiniButton *_cam = nullptr;
    MiniButton *_back = nullptr;
};

} // namespace zq
