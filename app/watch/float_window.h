#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace zq {

// The app's ordinary window as the floating switch shapes it, in logical screen pixels.
class FloatWindow {
public:
    virtual ~FloatWindow() = default;
    // None when it cannot be read.
    virtual std::optional<QRect> bounds() const = 0;
    virtual void setBounds(const QRect &bounds) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // Above other windows and on every workspace, also over full-screen windows.
    virtual void setPinned(bool pinned) = 0;
    virtual void show(bool focus) = 0;
    // The primary display without panels and docks; none when not reported.
    virtual std::optional<QRect> workArea() const = 0;
    // The primary display's whole frame; none when not reported.
    virtual std::optional<QRect> screenFrame() const = 0;
};

} // namespace zq
