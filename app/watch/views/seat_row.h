#pragma once

#include "app/watch/views/couch_services.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

namespace zq {

class WatchRoom;

// The row of seats along the bottom of the watch screen: the present members' characters swaying
// on their cushions (the user first), then an empty seat for each member still on the way. A seat
// keeps its animation while others come and go.
class SeatRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 168;

    SeatRow(CouchServices services, WatchRoom &room, QWidget *parent = nullptr);
    ~SeatRow() override;

    void refresh();

    class Seat;
    class EmptySeat;
    // The seat of a present member, or none.
    Seat *seatOf(const QString &id) const;
    QList<EmptySeat *> emptySeats() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CouchServices _services;
    WatchRoom &_room;
    QMap<QString, QPointer<Seat>> _seats;
    QMap<QString, QPointer<EmptySeat>> _empty;
};

} // namespace zq
