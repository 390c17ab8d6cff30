#pragma once

#include <QString>

namespace zq {

// The particle style of a gesture's effect emoji: "burst", "fall" or "rise".
class AnimatedAvatarSymbols {
public:
    AnimatedAvatarSymbols() = delete;
    static QString styleOf(const QString &symbol);
};

} // namespace zq
