#pragma once

#include "zq_paint/easing.h"

#include <QColor>
#include <QString>

#include <concepts>
#include <optional>

namespace zq {

// A colour from the low 24 bits of RRGGBB written as a number (0xD1364B); alpha clamped to 0..1,
// NaN reads as 0. The scenes write their colours this way.
// (A template, so that 0x000000 is a number here and not a null text.)
template <std::integral Value>
QColor rgb(Value value, double alpha = 1)
{
    const auto bits = static_cast<unsigned long long>(value);
    QColor colour(int((bits >> 16) & 255), int((bits >> 8) & 255), int(bits & 255));
    colour.setAlphaF(float(clamp01(alpha)));
    return colour;
}

// A colour from hexadecimal digits ("D1364B"; only the low 24 bits count) with an alpha clamped to
// 0..1, opaque when it is not finite. Text that is not a hexadecimal number gives `fallback`
// (opaque black unless told) at that alpha: colours may come from data files, and a paint must
// never fail. The characters write their colours this way.
QColor rgb(const QString &hex, double alpha = 1.0, QColor fallback = QColor(0, 0, 0));
QColor rgb(const char *hex, double alpha = 1.0);
// The colour of the hexadecimal text, or nothing when the text is not a hexadecimal number.
std::optional<QColor> tryRgb(const QString &hex, double alpha = 1.0);

// Every channel, alpha included, from a towards b by t clamped to 0..1 (NaN reads as 0).
QColor mix(const QColor &a, const QColor &b, double t);
// The colour with its alpha replaced (clamped to 0..1, opaque when it is not finite).
QColor withAlpha(QColor colour, double alpha);
// The colour with its alpha multiplied by `factor` (the product clamped to 0..1, NaN reads as 0).
QColor faded(const QColor &colour, double factor);

} // namespace zq
