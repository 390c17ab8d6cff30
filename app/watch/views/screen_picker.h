#pragma once

#include <QCoroTask>

class QWidget;

namespace zq {

class WatchRoom;

// Lists what the room's call can capture, lets the user pick one and shares it through the room.
// An empty list opens the help on screen sharing instead. Ends when the dialog has done its work.
QCoro::Task<void> pickScreenToShare(QWidget *context, WatchRoom &room);

} // namespace zq
