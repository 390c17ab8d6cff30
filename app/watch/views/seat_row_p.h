#pragma once

#include "app/ui/tween.h"
#include "app/watch/seat_motion.h"
#include "app/watch/views/seat_row.h"
#include "zq_motion/frame_source.h"
#include "zq_watch/watch_room.h"

#include <QImage>
#include <QPointer>

#include <optional>

namespace zq {

class CharacterView;

// One occupied seat: the cushion, the member's character swaying on it and playing the gesture
// of their latest reaction, the muted badge and the name.
class SeatRow::Seat : public QWidget {
    Q_OBJECT
public:
    Seat(const CouchServices &services, WatchRoom &room, const QString &id, QWidget *parent);
    ~Seat() override;

    void set(int index, std::optional<FloatingReaction> latest);
    QString id() const { return _id; }
    QString name() const;
    CharacterView *character() const { return _character; }
    // The size of the character drawn, as a share of its full size: a character coming in grows
    // from 0 past 1 and settles, one going away (its profile no longer known) shrinks to 0.
    double characterScale() const;
    double phase() const;
    SeatMotion::Sway sway() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CouchServices _services;
    WatchRoom &_room;
    QString _id;
    int _index = 0;
    int _serial = -1;
    double _born;
    QRect _swayArea() const;
    void _drawPicture(double ratio);
    // How far the switch between the character and the empty space has come, 1 when none runs.
    double _switched() const;

    QPointer<CharacterView> _character;
    QImage _picture;
    bool _pictureStale = true;
    bool _built = false;
    // The switch between character and empty space (1 when none runs; the sway's frames show it),
    // and the last picture of a character going away.
    Tween _switch;
    QImage _leaving;
    QImage _cushion;
    QSizeF _cushionKey;
    QString _cushionName;
    SharedTicks::Id _tick = 0;
};

// A member who has not come in yet: a translucent cushion with three hopping dots over it.
class SeatRow::EmptySeat : public QWidget {
    Q_OBJECT
public:
    EmptySeat(const CouchServices &services, const QString &name, QWidget *parent);
    ~EmptySeat() override;

    QString text() const;
    double dotRise(int dot) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CouchServices _services;
    QString _name;
    Tween _hop;
    QImage _cushion;
    QSizeF _cushionKey;
};

} // namespace zq
