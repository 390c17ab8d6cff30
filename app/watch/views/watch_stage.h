#pragma once

#include "app/watch/views/couch_services.h"
#include "app/watch/views/stage_card.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace zq {

class CountdownStage;
class Curtains;
class ScreenStage;
class SharingChip;
class StreamStage;
class VideoPicture;
class WatchRoom;

// The 16:9 stage in the middle of the watch screen, with a soft glow around it: the room's video,
// a friend's screen, the curtains, the stream and count-down stages, the sharing chip, the stage
// card and the length banner, each laid on while its condition holds.
class WatchStage : public QWidget {
    Q_OBJECT
public:
    WatchStage(CouchServices services, WatchRoom &room, PickVideoFile pickFile, QWidget *parent = nullptr);
    ~WatchStage() override;

    void refresh();

    // The stage's rectangle inside this view.
    QRectF stageRect() const;
    bool playerShown() const { return _playerShown; }
    bool glowStrong() const { return _strong; }
    Curtains *curtains() const { return _curtains; }
    StageCard *card() const { return _card; }

    static QString lengthWarning();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _place();
    const QImage &_glow();

    CouchServices _services;
    WatchRoom &_room;
    PickVideoFile _pickFile;
    QWidget *_frame;
    VideoPicture *_video = nullptr;
    ScreenStage *_screen = nullptr;
    Curtains *_curtains;
    StreamStage *_stream = nullptr;
    CountdownStage *_countdown = nullptr;
    SharingChip *_chip = nullptr;
    StageCard *_card = nullptr;
    QLabel *_banner = nullptr;
    QWidget *_corners;
    bool _playerShown = false;
    bool _strong = false;
    QImage _glowImage;
    QSize _glowSize;
    bool _glowStrong = false;
};

} // namespace zq
