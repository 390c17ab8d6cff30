#include "zq_motion/character/symbol_flight.h"

#include "zq_motion/animated_avatar.h"
#include "zq_motion/character/look.h"
#include "zq_motion/character/rig.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zq {
namespace {

// The faces the emoji's paths run across, in the 400 × 460 drawing (eyes, snout and mouth, with the
// head's bob and tilt): these characters' gestures send their emoji past the face's sides instead.
std::optional<QRectF> faceInTheWay(const CharacterLook &look)
{
    const QString &id = look.character();
    if (id == QLatin1String("owl") || id == QLatin1String("bunny") || id == QLatin1String("elephant"))
        return QRectF(126, 138, 148, 108);
    return std::nullopt;
}

} // namespace

std::vector<SymbolSpot> symbolSpots(const QString &symbol, const CharacterLook &look, const QSizeF &size, double t,
                                    bool reduced, QSizeF (*measure)(const QString &symbol, double textSize))
{
    const double W = size.width(), H = size.height();
    const QString style = AnimatedAvatarSymbols::styleOf(symbol);
    const bool burst = style == QLatin1String("burst"), fall = style == QLatin1String("fall");
    const double envelope = std::clamp(std::min(t / 0.5, (Rig::kGestureSeconds - t) / 0.5), 0.0, 1.0);
    // The face in view units, where the character is drawn (fitted and centred).
    std::optional<QRectF> face;
    if (const std::optional<QRectF> f = faceInTheWay(look)) {
        const double k = std::min(W / 400, H / 460);
        face = QRectF((W - 400 * k) / 2 + f->x() * k, (H - 460 * k) / 2 + f->y() * k, f->width() * k, f->height() * k);
    }
    std::vector<SymbolSpot> spots;
    const int n = reduced ? 3 : 6;
    for (int i = 0; i < n; ++i) {
        const double d = double(i) / n;
        double p;
        if (reduced) {
            p = 0.3 + 0.4 * d;
        } else {
            p = std::fmod((burst ? 0.7 : 0.45) * t + d, 1.0);
            if (p < 0)
                p += 1;
        }
        double y, dx;
        if (burst) {
            const double g = (std::fmod(0.618 * i, 1.0) * 0.7 + 0.15) * M_PI;
            y = (0.3 - 0.35 * std::sin(g) * p + 0.2 * p * p) * W;
            dx = 0.45 * W * std::cos(g) * p * (i % 2 == 1 ? -1 : 1);
        } else if (fall) {
            y = (0.05 + 0.6 * p) * W;
            dx = 0.2 * W * std::sin((0.8 * p + d) * 2 * M_PI);
        } else {
            y = (0.45 - 0.5 * p) * W;
            dx = 0.25 * W * std::sin((1.5 * p + d) * 2 * M_PI);
        }
        const double opacity = reduced ? 0.9 : std::clamp(envelope * std::sin(p * M_PI), 0.0, 1.0);
        if (!(opacity > 0))
            continue;
        const double textSize = 0.13 * W * (0.85 + 0.3 * d);
        const QSizeF laid = measure(symbol, textSize);
        QRectF box(W / 2 + dx - laid.width() / 2, y, laid.width(), laid.height());
        // Level with the face, it goes by on the side it leans to.
        if (face && box.intersects(*face)) {
            const bool left = dx < 0 || (dx == 0 && i % 2 == 0);
            box.moveLeft(left ? std::min(box.left(), face->left() - box.width()) : std::max(box.left(), face->right()));
        }
        spots.push_back({box, textSize, opacity});
    }
    return spots;
}

} // namespace zq
