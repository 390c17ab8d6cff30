#pragma once

#include <functional>
#include <utility>

class QWidget;

namespace zq {

// The host's window as App sees it. The one platform interface that speaks of a widget (App's
// content), so it lives with the UI side; the rest of platform/ stays free of widgets.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    // Fills the window with `content`; the window takes it over and drops any earlier content.
    virtual void setContent(QWidget *content) = 0;
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    // Shows the window again (also when hidden or minimised), in front and focused.
    virtual void bringToFront() = 0;

    // What a request to close the window does; without one, it does nothing. The window never
    // closes by itself: App decides what closing means.
    void setCloseRequestHandler(std::function<void()> handler) { _closeRequestHandler = std::move(handler); }

protected:
    // The user or the desktop asked to close the window.
    void requestClose() const
    {
        if (_closeRequestHandler)
            _closeRequestHandler();
    }

private:
    std::function<void()> _closeRequestHandler;
};

} // namespace zq
