/*
 * Drives a single window through its host as an ordinary window, a hidden one or a desktop
 * overlay. desiredWindow derives the form from facts, and apply stores it and carries it out. In
 * the overlay, setView decides how much of the screen the window covers, while check reads the
 * pointer and passes the click state on through _sendInput. Host events or polling timers repeat
 * check, and a watchdog puts a drifted window back. The view, the click rectangles and the pointer
 * all hang on _overlay, so _enterOverlay must run before they are used.
 */
#include "app/companion/companion_controller.h"

#include "app/shell/window_host.h"
#include "zq_motion/motion_budget.h"

#include <cmath>

namespace zq {

namespace {

QString boxLine(const Box &box)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(std::lround(box.x))
        .arg(std::lround(box.y))
        .arg(std::lround(box.w))
        .arg(std::lround(box.h));
}

bool near(const Box &a, const Box &b)
{
    return std::fabs(a.x - b.x) < 3 && std::fabs(a.y - b.y) < 3 && std::fabs(a.w - b.w) < 3 && std::fabs(a.h - b.h) < 3;
}

// Rounds outwards, so the result always contains the rectangle: with a grid of 32, a span from 10
// to 70 becomes 0 to 96. Small movements inside a grid cell then leave the window's bounds alone.
QRectF snapped(const QRectF &rect, double grid)
{
    const double left = std::floor(rect.left() / grid) * grid;
    const double top = std::floor(rect.top() / grid) * grid;
    const double right = std::ceil(rect.right() / grid) * grid;
    const double bottom = std::ceil(rect.bottom() / grid) * grid;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

// The order carries meaning: an open panel wins over captureHides and stays up while the screen is
// shared, whereas a spark or companions give way to it.
DesiredWindow desiredWindow(bool panelOpen, int companions, bool captureHides, CompanionMode mode, bool otherContent,
                            bool spark)
{
    if (mode == CompanionMode::normal)
        return DesiredWindow::normal();
    if (panelOpen)
        return DesiredWindow::overlay(spark);
    if (captureHides)
        return DesiredWindow::hidden();
    if (spark)
        return DesiredWindow::overlay(true);
    if (companions > 0 || otherContent)
        return DesiredWindow::overlay(false);
    return DesiredWindow::hidden();
}

// The widest gap wins, with ties going to bottom, then left, then right. For a 1920x1080 frame at
// the origin and a work area at y 25 with height 1000, the bottom gap is 1080 - 1025 = 55. An
// ignored top counts as 0, and no gap at all gives bottom.
DockEdge taskbarEdgeOf(const Box &frame, bool ignoreTop, const Box &area)
{
    const double bottom = frame.bottom() - area.bottom();
    const double left = area.x - frame.x;
    const double right = frame.right() - area.right();
    const double top = ignoreTop ? 0 : area.y - frame.y;
    const double most = std::max({bottom, left, right, top});
    if (most <= 0 || most == bottom)
        return DockEdge::bottom;
    if (most == left)
        return DockEdge::left;
    if (most == right)
        return DockEdge::right;
    return DockEdge::top;
}

CompanionController::CompanionController(WindowHost *host, Timers &timers, QObject *parent)
    : QObject(parent)
    , _host(host)
    , _timers(timers)
{
    wake = [] { MotionBudget::instance().wake(); };
    if (_host) {
        // A new resolution or a moved panel: the overlay is laid out again for the new screen.
        _host->onScreenChanged([this] {
            if (_disposed || !_current.isOverlay())
                return;
            _enterOverlay();
            if (_current.fullScreen)
                setView(std::nullopt);
            _clickThrough.reset();
            check();
        });
    }
}

CompanionController::~CompanionController()
{
    dispose();
}

void CompanionController::setTrayUp(bool up)
{
    if (_trayUp == up)
        return;
    _trayUp = up;
    emit changed();
}

void CompanionController::setPanelRect(std::optional<QRectF> rect)
{
    if (_panelRect == rect)
        return;
    _panelRect = rect;
    emit panelRectChanged();
    contentChanged();
}

void CompanionController::setDragging(bool dragging)
{
    if (_dragging == dragging)
        return;
    _dragging = dragging;
    contentChanged();
}

bool CompanionController::captureHides() const
{
    return _hideWhenSharing && _sharing && !(_host && _host->excluded());
}

QCoro::Task<void> CompanionController::init()
{
    if (_host)
        _host->init();
    if (!_watchdog)
        _watchdog = _timers.periodic(kWatchdogSeconds, [this] { keepWindow(); });
    co_return;
}

void CompanionController::apply(const DesiredWindow &desired)
{
    if (desired == _current || _disposed)
        return;
    // _current changes before any host call, because setView, check and _applyView return early
    // unless it already says overlay.
    const DesiredWindow previous = _current;
    _current = desired;
    _write(QStringLiteral("window: ") + previous.name() + QStringLiteral(" -> ") + desired.name());
    if (!_host)
        return;
    switch (desired.kind) {
    case DesiredWindow::Kind::normal:
        _stopPolling();
        _host->setClickThrough(false, {});
        _clickThrough = false;
        _sentKeep.clear();
        _host->showNormal();
        break;
    case DesiredWindow::Kind::hidden:
        _stopPolling();
        _host->hide();
        break;
    case DesiredWindow::Kind::overlay:
        // A change from one overlay form to another, such as in or out of full screen, keeps the
        // existing overlay window and its geometry.
        if (!previous.isOverlay()) {
            _enterOverlay();
            // The window made anew for the overlay does not take the keyboard by itself: the
            // open panel is the app the user asked for, and takes it.
            if (_panelOpen)
                _host->focus();
        }
        if (desired.fullScreen)
            setView(std::nullopt);
        // Hiding leaves the last sent click state in place. An empty value equals neither true nor
        // false, so the next check is certain to send the state to the host again.
        _clickThrough.reset();
        check();
        _watchPointer();
        break;
    }
}

void CompanionController::_enterOverlay()
{
    const Box frame = _host->screenFrame();
    const Box area = _host->screenArea();
    _dockEdge = taskbarEdgeOf(frame, true, area);
    // A waiting shrink and the current view were measured against the old overlay, so they are
    // dropped before the new one is made.
    _cancel(_shrinkTimer);
    _pendingView.reset();
    if (_view) {
        _view.reset();
        emit viewChanged();
    }
    // The full width, from just below the top panel to the bottom of the screen, dock strip included.
    _overlay = _host->showOverlay(Box{frame.x, area.y, frame.w, frame.bottom() - area.y});
    // The box the host returns, not the one asked for, is the base of all overlay coordinates. If
    // a work area at y 25 gets an overlay at y 25, it becomes y 0 here.
    _overlaySize = QSizeF(_overlay.w, _overlay.h);
    const QRectF work(area.x - _overlay.x, area.y - _overlay.y, area.w, area.h);
    if (_workArea != work) {
        _workArea = work;
        emit workAreaChanged();
    }
}

QRectF CompanionController::_full() const
{
    return _overlaySize ? QRectF(QPointF(0, 0), *_overlaySize) : QRectF();
}

// Growth takes effect at once so that nothing is cut off, while shrinking waits kShrinkSeconds so
// that the window does not resize back and forth. A request that is empty after clipping, or that
// covers 80% or more of the overlay, becomes the full overlay: of 1000x1000, a cut of 960x800 is
// kept, but 960x864 is not.
void CompanionController::setView(std::optional<QRectF> view)
{
    if (!_overlaySize || !_current.isOverlay())
        return;
    const QRectF full = _full();
    QRectF target = full;
    if (view && !_current.fullScreen) {
        const QRectF cut = snapped(*view, kGrid).intersected(full);
        const bool empty = !(cut.width() > 0) || !(cut.height() > 0);
        if (!empty && cut.width() * cut.height() < 0.8 * full.width() * full.height())
            target = cut;
    }
    const std::optional<QRectF> wanted = target == full ? std::nullopt : std::optional<QRectF>(target);
    const QRectF shown = _view.value_or(full);
    if (shown == target) {
        _cancel(_shrinkTimer);
        _pendingView.reset();
        return;
    }
    const auto restartShrink = [this] {
        _cancel(_shrinkTimer);
        _shrinkTimer = _timers.singleShot(kShrinkSeconds, [this] {
            _shrinkTimer = 0;
            _applyView(_pendingView);
        });
    };
    const bool grows = target.left() < shown.left() || target.top() < shown.top() || target.right() > shown.right()
                       || target.bottom() > shown.bottom();
    if (grows) {
        _cancel(_shrinkTimer);
        _pendingView = wanted;
        // A view that moves grows first and trims later: going from x 0-320 to x 160-480, the
        // window covers 0-480 now and 160-480 after the delay. When the union is already the
        // target, nothing is left to trim.
        const QRectF both = wanted ? shown.united(target) : full;
        _applyView(both == full ? std::nullopt : std::optional<QRectF>(both));
        if (!wanted || both == target)
            return;
        restartShrink();
        return;
    }
    // The same wish leaves the running timer alone; restarting it on each repeated call could put
    // the shrink off forever.
    if (_pendingView == wanted && _shrinkTimer)
        return;
    _pendingView = wanted;
    restartShrink();
}

void CompanionController::_applyView(std::optional<QRectF> view)
{
    if (!_current.isOverlay() || !_overlaySize || !_host)
        return;
    const QRectF r = view.value_or(_full());
    _host->setOverlayBounds(Box{_overlay.x + r.left(), _overlay.y + r.top(), r.width(), r.height()});
    if (_view != view) {
        _view = view;
        emit viewChanged();
    }
    // The kept rectangles are window coordinates, which the move shifted.
    if (_clickThrough.value_or(false))
        _sendInput(true);
}

void CompanionController::check()
{
    if (!_current.isOverlay() || !_host)
        return;
    const std::optional<QPointF> cursor = _host->cursor();
    std::optional<QPointF> pointer;
    if (cursor)
        pointer = *cursor - QPointF(_overlay.x, _overlay.y);
    if (pointer != _pointer) {
        _pointer = pointer;
        emit pointerChanged();
    }
    if (!pointer) {
        _near = false;
    } else {
        // Nearness only sets the pace of polling. With a left edge at x 640, a pointer at x 530 is
        // near and one at x 500 is not. Without a covered area it counts as near, which keeps the
        // fast pace.
        const QRectF covered = _view.value_or(_full());
        _near = covered.isEmpty()
                || covered.adjusted(-kNearPixels, -kNearPixels, kNearPixels, kNearPixels).contains(*pointer);
    }
    const bool overContent = pointer && hitTest && hitTest(*pointer);
    if (overContent && wake)
        wake();
    const bool overPanel = _panelOpen && pointer && _panelRect && _panelRect->contains(*pointer);
    // When any of these holds, the whole window takes clicks. Otherwise clicks pass through except
    // in the rectangles _sendInput collects.
    const bool interactive = _current.fullScreen || _dragging || overPanel || overContent;
    _sendInput(!interactive);
}

void CompanionController::_sendInput(bool clickThrough)
{
    QList<QRectF> keep;
    if (clickThrough) {
        // What takes clicks while the rest passes through, in window coordinates.
        const QPointF origin = _view ? _view->topLeft() : QPointF(0, 0);
        if (interactiveRegion)
            for (const QRectF &rect : interactiveRegion())
                keep.append(rect.translated(-origin));
        if (_panelOpen && _panelRect)
            keep.append(_panelRect->translated(-origin));
    }
    // The rectangles are compared as well as the flag, because content can move while the window
    // stays click-through. Skipping equal states spares the host a call on every pointer move.
    if (_clickThrough == clickThrough && keep == _sentKeep)
        return;
    _clickThrough = clickThrough;
    _sentKeep = keep;
    _host->setClickThrough(clickThrough, keep);
}

void CompanionController::contentChanged()
{
    if (_current.isOverlay())
        _checkOnce();
}

void CompanionController::_checkOnce()
{
    // check emits pointerChanged and calls outside hooks, which may come back through
    // contentChanged. Such a nested request is dropped, not queued. The flag is also cleared when
    // check throws, or every later check would be skipped.
    if (_checkBusy)
        return;
    _checkBusy = true;
    try {
        check();
    } catch (...) {
        _checkBusy = false;
        throw;
    }
    _checkBusy = false;
}

void CompanionController::_watchPointer()
{
    if (!_host)
        return;
    if (!_pointerSub && !_pollChain) {
        // The returned function ends the subscription, and an empty one means the host reports no
        // pointer moves, which leads to polling below. With a subscription, a check each second
        // still runs for when no move is reported.
        _pointerSub = _host->watchPointerMoves([this] { _checkOnce(); });
        if (_pointerSub) {
            if (!_pointerTimer)
                _pointerTimer = _timers.periodic(1.0, [this] { _checkOnce(); });
            return;
        }
    }
    if (_pointerSub || _pointerTimer)
        return;
    _pollChain = true;
    _pollNext();
}

void CompanionController::_pollNext()
{
    // Each wait is chosen afresh from the last check: by default 0.05 s near the window and 0.25 s
    // elsewhere. The next timer starts only after the check is done, and _pollChain is tested
    // again because that check may have led to _stopPolling.
    _pointerTimer = _timers.singleShot(_near ? pollInterval : pollInterval * 5, [this] {
        _pointerTimer = 0;
        if (!_pollChain)
            return;
        _checkOnce();
        if (_pollChain)
            _pollNext();
    });
}

void CompanionController::_stopPolling()
{
    _pollChain = false;
    _cancel(_pointerTimer);
    if (_pointerSub) {
        // The member is emptied before the function is called, so code reached from the call finds
        // no subscription. The explicit nullptr is needed because a moved-from std::function has
        // an unspecified state.
        auto cancel = std::move(_pointerSub);
        _pointerSub = nullptr;
        cancel();
    }
    _cancel(_shrinkTimer);
    if (_pointer) {
        _pointer.reset();
        emit pointerChanged();
    }
}

void CompanionController::keepWindow()
{
    if (_keepBusy || !_current.isOverlay() || !_host)
        return;
    if (!_overlaySize)
        return;
    _keepBusy = true;
    const QRectF r = _view.value_or(_full());
    const Box wanted{_overlay.x + r.left(), _overlay.y + r.top(), r.width(), r.height()};
    const std::optional<Box> found = _host->currentBounds();
    if (!found || near(*found, wanted)) {
        _driftCount = 0;
    } else {
        ++_driftCount;
        // Only three corrections are made in a row; from the fourth mismatch on, the window is
        // left where it is, so this does not fight endlessly with whatever moves it. A matching or
        // unavailable reading starts the count again.
        if (_driftCount <= 3) {
            _write(QStringLiteral("window drifted: wanted ") + boxLine(wanted) + QStringLiteral(", found ")
                   + boxLine(*found));
            _host->setOverlayBounds(wanted);
        }
    }
    _keepBusy = false;
}

QCoro::Task<void> CompanionController::openApp()
{
    _zorliOpen = false;
    if (_keepFriendsWithApp && _trayUp) {
        _mode = CompanionMode::floating;
        _panelOpen = true;
        _write(QStringLiteral("panel: open"));
        emit changed();
        if (_host)
            _host->focus();
        co_return;
    }
    _mode = CompanionMode::normal;
    _panelOpen = false;
    emit changed();
    // Compared after changed() has gone out, since a listener may already have applied the
    // ordinary form; the window is then brought to the front.
    if (_current == DesiredWindow::normal()) {
        // Already the ordinary window, perhaps behind others or minimised: bring it up.
        if (_host)
            _host->bringToFront();
    } else {
        apply(DesiredWindow::normal());
    }
}

QCoro::Task<bool> CompanionController::closeRequested()
{
    if (!_trayUp)
        co_return false;
    _mode = CompanionMode::floating;
    _panelOpen = false;
    emit changed();
    co_return true;
}

void CompanionController::closePanel()
{
    if (!_panelOpen)
        return;
    _panelOpen = false;
    _write(QStringLiteral("panel: put away"));
    emit changed();
}

void CompanionController::toWindow()
{
    if (_mode == CompanionMode::normal)
        return;
    _panelOpen = false;
    _mode = CompanionMode::normal;
    emit changed();
    apply(DesiredWindow::normal());
}

void CompanionController::setZorliOpen(bool open)
{
    if (_zorliOpen == open)
        return;
    _zorliOpen = open;
    emit changed();
}

QCoro::Task<void> CompanionController::keepOutOfCapturesNow(bool want)
{
    // _captureSet lets the first call through even when it asks for the initial value false, so
    // the host is told at least once.
    if (_captureSet && want == _hideWhenSharing)
        co_return;
    _captureSet = true;
    _hideWhenSharing = want;
    if (_host)
        co_await _host->excludeFromCapture(want);
    // dispose may have run during the wait; going on would start a share poll that nothing
    // cancels.
    if (_disposed)
        co_return;
    _cancel(_sharePoll);
    // A window left out of captures has no need to hide, so no polling is started and a remembered
    // share is cleared.
    if (!want || (_host && _host->excluded())) {
        if (_sharing) {
            _sharing = false;
            emit changed();
        }
        co_return;
    }
    _sharePoll = _timers.periodic(sharePollInterval, [this] { checkSharing(); });
    // The first look happens now instead of one poll interval later.
    co_await checkSharing();
}

QCoro::Task<void> CompanionController::checkSharing()
{
    if (!_hideWhenSharing || !_host || _host->excluded())
        co_return;
    const bool now = co_await _host->sharingNow();
    if (_disposed || now == _sharing)
        co_return;
    _sharing = now;
    emit changed();
}

void CompanionController::dispose()
{
    if (_disposed)
        return;
    _stopPolling();
    _cancel(_watchdog);
    _cancel(_sharePoll);
    _disposed = true;
}

// Takes the id by reference and zeroes it, since other methods read a nonzero id as a running
// timer.
void CompanionController::_cancel(Timers::Id &id)
{
    if (id)
        _timers.cancel(id);
    id = 0;
}

void CompanionController::_write(const QString &line) const
{
    if (log)
        log(line);
}

} // namespace zq
