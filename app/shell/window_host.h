#pragma once

#include "zq_core/dock_placement.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace zq {

// The app's one window as the companion controller and the window hooks drive it: the ordinary
// window, or the frameless overlay over the desktop. Boxes are screen boxes in logical pixels.
// The defaults suit a window that never leaves its ordinary form.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Shows the window (also when hidden or minimised), raised and focused.
    virtual void bringToFront() = 0;
    // The user asked to close, or minimised, the window. The window never closes by itself.
    virtual void setWindowHooks(std::function<void()> close, std::function<void()> minimise) = 0;
    // Lets the window close and destroys it, which ends the app.
    virtual void destroy() = 0;

    // Prepares the window once: title, minimum size, a sensible first size.
    virtual void init() {}
    // The ordinary window, shown and focused, where it was before the overlay.
    virtual void showNormal() { bringToFront(); }
    // Turns the window into the overlay over `box`; answers the box it really got.
    virtual Box showOverlay(const Box &box) { return box; }
    virtual void setOverlayBounds(const Box &) {}
    virtual void hide() {}
    // Shows the window and gives it the keyboard, also as the overlay.
    virtual void focus() { bringToFront(); }
    // None when it cannot be read.
    virtual std::optional<Box> currentBounds() const { return std::nullopt; }
    // On: pointer events pass through the window except over `keep` (window coordinates, may be
    // empty); off: the whole window takes them.
    virtual void setClickThrough(bool, const QList<QRectF> &) {}
    virtual Box screenFrame() const { return {0, 0, 1440, 900}; }
    // The screen without panels and docks.
    virtual Box screenArea() const { return screenFrame(); }
    virtual std::optional<QPointF> cursor() const { return std::nullopt; }
    // Calls `moved` on each pointer move anywhere on the desktop until the answer is called. An
    // empty answer: the host has no pointer events, and the caller polls.
    virtual std::function<void()> watchPointerMoves(std::function<void()>) { return {}; }
    // `changed` runs when the screen's frame or work area changes.
    virtual void onScreenChanged(std::function<void()>) {}
    // Whether the screen is being captured now.
    virtual QCoro::Task<bool> sharingNow() { co_return false; }
    // Asks that the window be left out of (true) or kept in (false) screen captures; answers
    // whether the wish was honoured.
    virtual QCoro::Task<bool> excludeFromCapture(bool) { co_return false; }
    virtual bool excluded() const { return false; }
    // Whether the window has had the keyboard since it last took a new form. Changing form makes
    // the window anew, and the keyboard leaves the old one: that loss is not the user leaving.
    virtual bool focusedSinceFormChange() const { return true; }
    // Whether the window has the keyboard at this moment.
    virtual bool hasKeyboardNow() const { return false; }
};

} // namespace zq
