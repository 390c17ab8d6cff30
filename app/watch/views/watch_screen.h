#pragma once

#include "app/watch/views/couch_services.h"
#include "app/watch/views/stage_card.h"
#include "zq_api/watch_party.h"

#include <QPointer>
#include <QWidget>

namespace zq {

class AppState;
class FairyLights;
class FloatingCams;
class ReactionLayer;
class SeatRow;
class WatchControls;
class WatchRoom;
class WatchStage;
class WatchTopBar;

// The open room as a full-window theatre: lights, top bar, stage, controls and seats, with the call's
// cams and the rising reactions over them. It reads the room and acts only through its operations.
class WatchScreen : public QWidget {
    Q_OBJECT
public:
    WatchScreen(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~WatchScreen() override;

    // The room's party as the relay last listed it (members come and go), else as it was opened.
    static WatchParty partyOf(const WatchCenter &center, const WatchRoom &room);

    // Where the stage card's file choices ask for a file (the system's picker unless set).
    void setFilePicker(PickVideoFile pick);

    WatchTopBar *topBar() const { return _topBar; }
    WatchStage *stage() const { return _stage; }
    WatchControls *controls() const { return _controls; }
    SeatRow *seats() const { return _seats; }
    FloatingCams *cams() const { return _cams; }
    ReactionLayer *reactions() const { return _reactions; }
    FairyLights *lights() const { return _lights; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();
    void _end();

    CouchServices _services;
    QPointer<WatchRoom> _room;
    PickVideoFile _pickFile;
    FairyLights *_lights = nullptr;
    WatchTopBar *_topBar = nullptr;
    WatchStage *_stage = nullptr;
    WatchControls *_controls = nullptr;
    SeatRow *_seats = nullptr;
    FloatingCams *_cams = nullptr;
    ReactionLayer *_reactions = nullptr;
    QWidget *_column = nullptr;
};

} // namespace zq
