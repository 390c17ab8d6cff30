/*
 * "Stop" calls the room through a captured reference, so the room must outlive the chip.
 */
#include "app/watch/views/sharing_chip.h"

#include "zq_watch/watch_room.h"

namespace zq {

SharingChip::SharingChip(WatchRoom &room, QWidget *parent)
    : StageChip(tr("You are sharing your screen"), tr("Stop"), [&room] { room.stopSharing(); }, parent)
{
}

} // namespace zq
