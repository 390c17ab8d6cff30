#pragma once

#include <QString>

namespace zq {

// A release the update feed offers.
struct UpdateRelease {
    QString version;
    QString notes;
};

} // namespace zq
