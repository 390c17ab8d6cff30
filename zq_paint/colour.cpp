/*
 * Turns hexadecimal text into colours and derives new colours from existing ones. Both text
 * overloads of rgb end in tryRgb, which reports bad text as an empty optional; rgb then puts the
 * fallback at the requested alpha through withAlpha. Nothing here keeps state between calls.
 */
#include "zq_paint/colour.h"

#include <algorithm>
#include <cmath>

namespace zq {

std::optional<QColor> tryRgb(const QString &hex, double alpha)
{
    const QString digits = hex.trimmed();
    // Sixteen hexadecimal digits fill the 64 bits of n, so longer text is turned away before
    // parsing.
    if (digits.isEmpty() || digits.size() > 16)
        return std::nullopt;
    bool ok = false;
    const quint64 n = digits.toULongLong(&ok, 16);
    if (!ok || digits.startsWith(u'+') || digits.startsWith(u'-') || digits.startsWith(QLatin1String("0x"))
        || digits.startsWith(QLatin1String("0X")))
        return std::nullopt;
    // D1364B gives 209, 54 and 75; digits above the low six are dropped.
    QColor colour(int((n >> 16) & 255), int((n >> 8) & 255), int(n & 255));
    colour.setAlphaF(std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0);
    return colour;
}

QColor rgb(const QString &hex, double alpha, QColor fallback)
{
    if (auto colour = tryRgb(hex, alpha))
        return *colour;
    return withAlpha(fallback, alpha);
}

QColor rgb(const char *hex, double alpha)
{
    return rgb(QString::fromLatin1(hex), alpha);
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    t = clamp01(t);
    auto channel = [t](double x, double y) { return std::clamp(x + (y - x) * t, 0.0, 1.0); };
    QColor out;
    out.setRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                float(channel(a.blueF(), b.blueF())), float(channel(a.alphaF(), b.alphaF())));
    return out;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0);
    return colour;
}

QColor faded(const QColor &colour, double factor)
{
    QColor c = colour;
    c.setAlphaF(float(clamp01(colour.alphaF() * factor)));
    return c;
}

} // namespace zq
