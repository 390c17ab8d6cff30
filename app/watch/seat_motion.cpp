/*
 * Turns a phase, a seat index or an emoji into what a seat shows. The results depend on the
 * arguments alone, so the caller keeps the clock.
 */
#include "app/watch/seat_motion.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zq {

QString SeatMotion::gestureFor(const QString &emoji)
{
    static const QHash<QString, QString> gestures{
        {QStringLiteral("❤️"), QStringLiteral("loveyou")}, {QStringLiteral("😂"), QStringLiteral("laugh")},
        {QStringLiteral("😮"), QStringLiteral("shy")},     {QStringLiteral("😭"), QStringLiteral("sob")},
        {QStringLiteral("🍿"), QStringLiteral("cookie")},  {QStringLiteral("👏"), QStringLiteral("applause")},
    };
    // An emoji outside the table plays cheer.
    return gestures.value(emoji, QStringLiteral("cheer"));
}

double SeatMotion::swayPeriod(int seatIndex)
{
    return 2.2 + 0.23 * std::max(0, seatIndex);
}

SeatMotion::Sway SeatMotion::sway(double phase, bool playing, bool reduced)
{
    if (reduced)
        return {};
    const double angle = 2 * std::numbers::pi * phase;
    return {std::sin(angle) * (playing ? 2.5 : 1.2), std::sin(angle + 1) * 0.025};
}

double SeatMotion::dotRise(double phase, int dot, bool reduced)
{
    if (reduced)
        return 0;
    // The negative half of the sine is cut off, so a dot rests for half the cycle; each next dot
    // hops 0.18 of a cycle later.
    return 6 * std::max(0.0, std::sin(2 * std::numbers::pi * (phase - 0.18 * dot)));
}

} // namespace zq
