#pragma once

#include "app/companion/companion_mode.h"
#include "app/companion/desired_window.h"
#include "zq_core/dock_placement.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace zq {

class WindowHost;

// The form the window should take for these facts; the first rule that matches decides.
DesiredWindow desiredWindow(bool panelOpen, int companions, bool captureHides, CompanionMode mode, bool otherContent,
                            bool spark);
// The edge of the screen `frame` that holds the system dock, from the gaps around the work area.
DockEdge taskbarEdgeOf(const Box &frame, bool ignoreTop, const Box &area);

// The owner of the one app window: the ordinary window, hidden, or the desktop overlay on which
// the companions live and, in floating mode, the app as a movable panel. In the overlay the window
// shrinks to what there is to show, lets clicks through where nothing is, and is kept on its box.
// Rectangles are overlay coordinates: relative to the overlay window's top-left screen point.
class CompanionController : public QObject {
    Q_OBJECT
public:
    static constexpr double kWatchdogSeconds = 1.0;
    static constexpr double kShrinkSeconds = 1.5;
    static constexpr double kNearPixels = 120;
    static constexpr double kGrid = 32;

    // `host` and `timers` must outlive the controller; no host: nothing to show.
    CompanionController(WindowHost *host, Timers &timers, QObject *parent = nullptr);
    ~CompanionController() override;

    // Where the controller writes its lines; none: it writes nothing.
    std::function<void(const QString &)> log;
    // Wakes idle motion when the pointer is over a companion; by default the shared motion budget.
    std::function<void()> wake;
    // Set by the overlay: whether a point takes clicks, and the rectangles that do.
    std::function<bool(QPointF)> hitTest;
    std::function<QList<QRectF>()> interactiveRegion;
    // The pointer poll near the companions for a host without pointer events.
    double pollInterval = 0.05;
    double sharePollInterval = 2.0;

    CompanionMode mode() const { return _mode; }
    bool panelOpen() const { return _panelOpen; }
    // The old name of panelOpen, for the root's layer plan.
    bool floatingPanelOpen() const { return _panelOpen; }
    bool zorliOpen() const { return _zorliOpen; }
    bool trayUp() const { return _trayUp; }
    void setTrayUp(bool up);
    bool keepFriendsWithApp() const { return _keepFriendsWithApp; }
    void setKeepFriendsWithApp(bool keep) { _keepFriendsWithApp = keep; }
    // The app's pages show: normal mode, or the floating panel open.
    bool appVisible() const { return _mode == CompanionMode::normal || _panelOpen; }

    const std::optional<QRectF> &panelRect() const { return _panelRect; }
    void setPanelRect(std::optional<QRectF> rect);
    const std::optional<QRectF> &workArea() const { return _workArea; }
    DockEdge dockEdge() const { return _dockEdge; }
    // The part of the overlay the window covers; none: all of it.
    const std::optional<QRectF> &view() const { return _view; }
    const std::optional<QSizeF> &overlaySize() const { return _overlaySize; }
    const std::optional<QPointF> &pointer() const { return _pointer; }
    bool dragging() const { return _dragging; }
    void setDragging(bool dragging);
    bool sharing() const { return _sharing; }
    bool hideWhenSharing() const { return _hideWhenSharing; }
    DesiredWindow current() const { return _current; }
    // The overlay window's screen box as shown.
    const Box &overlay() const { return _overlay; }
    // The overlay must hide to stay out of a capture: hiding is wanted, the screen is shared and
    // the window could not be left out of captures.
    bool captureHides() const;

    // Starts the watchdog.
    QCoro::Task<void> init();
    void apply(const DesiredWindow &desired);
    // Asks for the covered part of the overlay; none: all of it.
    void setView(std::optional<QRectF> view);
    // One pointer check: where the pointer is, idle wake, and whether the window takes clicks.
    void check();
    // The overlay's content moved or changed: looks again at once whether clicks go through.
    void contentChanged();
    QCoro::Task<void> openApp();
    // Puts the app onto the desktop; false without a tray, and the caller quits.
    QCoro::Task<bool> closeRequested();
    void closePanel();
    void toWindow();
    void setZorliOpen(bool open);
    QCoro::Task<void> keepOutOfCapturesNow(bool want);
    QCoro::Task<void> checkSharing();
    // One watchdog pass, as the 1-s tick runs it.
    void keepWindow();
    void dispose();

signals:
    void changed();
    void panelRectChanged();
    void viewChanged();
    void workAreaChanged();
    void pointerChanged();

private:
    void _enterOverlay();
    void _applyView(std::optional<QRectF> view);
    void _sendInput(bool clickThrough);
    void _checkOnce();
    void _watchPointer();
    void _pollNext();
    void _stopPolling();
    void _cancel(Timers::Id &id);
    void _write(const QString &line) const;
    QRectF _full() const;

    WindowHost *_host;
    Timers &_timers;
    bool _trayUp = false;
    CompanionMode _mode = CompanionMode::normal;
    bool _zorliOpen = false;
    bool _keepFriendsWithApp = true;
    bool _panelOpen = false;
    std::optional<QRectF> _panelRect;
    std::optional<QRectF> _workArea;
    DockEdge _dockEdge = DockEdge::bottom;
    std::optional<QRectF> _view;
    std::optional<QSizeF> _overlaySize;
    std::optional<QRectF> _pendingView;
    Timers::Id _shrinkTimer = 0;
    std::optional<QPointF> _pointer;
    bool _dragging = false;
    bool _sharing = false;
    bool _hideWhenSharing = false;
    bool _captureSet = false;
    Timers::Id _sharePoll = 0;
    DesiredWindow _current = DesiredWindow::normal();
    Box _overlay;
    Timers::Id _pointerTimer = 0;
    bool _pollChain = false;
    std::optional<bool> _clickThrough;
    QList<QRectF> _sentKeep;
    Timers::Id _watchdog = 0;
    bool _keepBusy = false;
    int _driftCount = 0;
    std::function<void()> _pointerSub;
    bool _checkBusy = false;
    bool _near = true;
    bool _disposed = false;
};

} // namespace zq
