#pragma once

#include "zq_core/catalogue.h"

#include <QString>

namespace zq {

// What one person on the desktop is doing now: the gesture to play and its text.
struct CompanionEvent {
    QString personId; // upper-cased
    Gesture gesture;
    QString text; // may be empty
};

} // namespace zq
