#pragma once

#include <QString>

namespace zq {

// The form the app window should take: ordinary, hidden, or the desktop overlay (`fullScreen`
// while a spark covers the screen and takes every click).
struct DesiredWindow {
    enum class Kind { normal, hidden, overlay };
    Kind kind = Kind::normal;
    bool fullScreen = false;

    static DesiredWindow normal() { return {Kind::normal, false}; }
    static DesiredWindow hidden() { return {Kind::hidden, false}; }
    static DesiredWindow overlay(bool fullScreen) { return {Kind::overlay, fullScreen}; }

    bool isOverlay() const { return kind == Kind::overlay; }
    // "DesiredNormal", "DesiredHidden" or "DesiredOverlay".
    QString name() const
    {
        switch (kind) {
        case Kind::normal: return QStringLiteral("DesiredNormal");
        case Kind::hidden: return QStringLiteral("DesiredHidden");
        case Kind::overlay: return QStringLiteral("DesiredOverlay");
        }
        return {};
    }

    friend bool operator==(const DesiredWindow &a, const DesiredWindow &b)
    {
        return a.kind == b.kind && (a.kind != Kind::overlay || a.fullScreen == b.fullScreen);
    }
};

} // namespace zq
