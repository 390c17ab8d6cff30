#pragma once

#include <QString>

#include <optional>

namespace zq {

// The home screen's words that are worked out rather than fixed.
class HomeText {
public:
    HomeText() = delete;

    // How long a friend pops up: "30 seconds", "1 minute", "2 minutes".
    static QString stay(int seconds);
    // The first friend link in pasted text, or none.
    static std::optional<QString> friendLink(const QString &pasted);
    // The sign after a friend's name for a mood; empty for none.
    static QString moodSign(const QString &mood);
    // The tooltips of the always-on switch and the header's info sign.
    static QString alwaysOnTip(const QString &name, bool on, int popUpSeconds);
    static QString alwaysOnInfo(int popUpSeconds);
};

} // namespace zq
