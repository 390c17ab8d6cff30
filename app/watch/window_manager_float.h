#pragma once

#include "app/watch/float_window.h"

namespace zq {

class ScreenInformation;
class WindowManager;

// The floating switch's window on the desktop's window manager and screens; either may be missing.
class WindowManagerFloat final : public FloatWindow {
public:
    WindowManagerFloat(WindowManager *manager, ScreenInformation *screens) : _manager(manager), _screens(screens) {}

    std::optional<QRect> bounds() const override;
    void setBounds(const QRect &bounds) override;
    void setMinimumSize(QSize size) override;
    void setPinned(bool pinned) override;
    void show(bool focus) override;
    std::optional<QRect> workArea() const override;
    std::optional<QRect> screenFrame() const override;

private:
    WindowManager *_manager;
    ScreenInformation *_screens;
};

} // namespace zq
