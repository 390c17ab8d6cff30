/*
 * Supplies the time as fractional epoch seconds and rounds it to whole milliseconds for QDateTime.
 */
#include "zq_core/clock.h"

#include <cmath>

namespace zq {

QDateTime Clock::localNow() const
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(now() * 1000.0)));
}

double SystemClock::now() const
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace zq
