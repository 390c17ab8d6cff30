#pragma once

#include "app/ui/tween.h"
#include "app/watch/views/couch_services.h"
#include "zq_core/timers.h"
#include "zq_watch/video_renderer.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;

namespace zq {

class CharacterView;
class WatchRoom;

// One person of the mini window: a 96 px tile with their live camera while it may be shown (camera
// on, no screen shared, the call's link to them connected), else their character; a crossed
// microphone while they are muted, their latest reaction popping in at the corner, and their name
// under the tile.
class MiniFace : public QWidget {
    Q_OBJECT
public:
    static constexpr int tile = 96;
    static constexpr int nameLine = 14;

    MiniFace(CouchServices services, WatchRoom &room, QString person, QWidget *parent = nullptr);
    ~MiniFace() override;

    const QString &person() const { return _person; }
    // Reads the room again; `reaction` is the emoji of the person's latest reaction, if any.
    void refresh(std::optional<QString> reaction);

    // What the tile shows, for tests and pictures.
    bool showsVideo() const { return _video != nullptr; }
    bool showsCharacter() const;
    bool muted() const { return _muted; }
    const std::optional<QString> &reaction() const { return _reaction; }
    QString name() const { return _name; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _watchVideo(VideoRenderer *renderer, bool mirrored);
    void _paintOver(QPainter &painter) const;

    CouchServices _services;
    WatchRoom &_room;
    QString _person;
    QString _name;
    bool _muted = false;
    std::optional<QString> _reaction;
    Tween _pop;
    QPointer<VideoRenderer> _video;
    bool _mirrored = false;
    QMetaObject::Connection _frames;
    CharacterView *_character = nullptr;
    QWidget *_over = nullptr;
    QString _characterFor;
};

} // namespace zq
