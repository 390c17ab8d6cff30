#pragma once

#include "app/watch/views/stage_chip.h"

namespace zq {

class WatchRoom;

// Tells me that I am sharing my own screen, with "Stop" at hand.
class SharingChip : public StageChip {
    Q_OBJECT
public:
    explicit SharingChip(WatchRoom &room, QWidget *parent = nullptr);
};

} // namespace zq
