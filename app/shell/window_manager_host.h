/*
 * Declares the desktop's form of the window host, which carries out the WindowHost calls on
 * platform objects it borrows and does not delete. Being a QObject as well, it can filter the
 * window's events, from which it learns of focus and minimising. The methods share a small record
 * of the current form, the box to return to and the pointer listeners.
 */
#pragma once

#include "app/shell/window_host.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace zq {

class AppWindow;
class BinaryMessenger;
class MethodChannel;
class ScreenInformation;
class WindowManager;

// The window host on the desktop's window manager and screens, with the host program's pointer
// and capture channels. Any part may be missing; what is there is used.
class WindowManagerHost final : public QObject, public WindowHost {
public:
    // init() also uses these to decide whether the window still needs a first size.
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 520;

    WindowManagerHost(AppWindow *window, WindowManager *manager, ScreenInformation *screens,
                      BinaryMessenger *messenger, QObject *parent = nullptr);
    ~WindowManagerHost() override;

    void bringToFront() override;
    void setWindowHooks(std::function<void()> close, std::function<void()> minimise) override;
    void destroy() override;

    void init() override;
    void showNormal() override;
    Box showOverlay(const Box &box) override;
    void setOverlayBounds(const Box &box) override;
    void hide() override;
    void focus() override;
    std::optional<Box> currentBounds() const override;
    void setClickThrough(bool on, const QList<QRectF> &keep) override;
    Box screenFrame() const override;
    Box screenArea() const override;
    std::optional<QPointF> cursor() const override;
    std::function<void()> watchPointerMoves(std::function<void()> moved) override;
    void onScreenChanged(std::function<void()> changed) override;
    QCoro::Task<bool> sharingNow() override;
    QCoro::Task<bool> excludeFromCapture(bool on) override;
    bool excluded() const override { return _excluded; }
    bool focusedSinceFormChange() const override { return _focusedInForm; }
    bool hasKeyboardNow() const override;

    bool inNormal() const { return _inNormal; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _leaveNormal();

    AppWindow *_window;
    // The QObject side of _window; it turns null by itself when that object is destroyed.
    QPointer<QObject> _widget;
    WindowManager *_manager;
    ScreenInformation *_screens;
    std::unique_ptr<MethodChannel> _pointer;
    std::unique_ptr<MethodChannel> _capture;
    std::function<void()> _minimise;
    // The ordinary window's box, written on the way into the overlay.
    std::optional<Box> _savedBounds;
    bool _inNormal = true;
    bool _excluded = false;
    // Set by activation; cleared by a change of form, by hiding and by a new native window.
    bool _focusedInForm = false;
    // Keyed by a running number, so a stop function finds its own listener and not a later one.
    std::map<int, std::function<void()>> _moveListeners;
    int _nextListener = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zq
