#pragma once

#include <QCoroTask>
#include <QRect>

#include <optional>

namespace zq {

class FloatWindow;

// Switches the app's ordinary window into a small window that floats in the corner of the screen
// while a party runs, and back.
class WatchFloat {
public:
    static constexpr QSize floatingSize{400, 220};
    static constexpr QSize floatingMinimum{300, 170};
    static constexpr int inset = 20;
    static constexpr QSize normalMinimum{720, 520};
    static constexpr QSize normalSize{1100, 760};

    explicit WatchFloat(FloatWindow *window) : _window(window) {}

    QCoro::Task<void> set(bool on);

    const std::optional<QRect> &savedBounds() const { return _saved; }

private:
    FloatWindow *_window;
    std::optional<QRect> _saved;
};

} // namespace zq
