#pragma once

#include "app/companion/companion_mode.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace zq {

class WindowHost;

// The owner of the one app window. For now it knows only the normal window: the desktop
// companions come later, so a close request is always refused and closing quits.
class CompanionController : public QObject {
    Q_OBJECT
public:
    // `host` must outlive the controller; none: nothing to show.
    explicit CompanionController(WindowHost *host, QObject *parent = nullptr);

    CompanionMode mode() const { return _mode; }
    bool floatingPanelOpen() const { return _floatingPanelOpen; }
    bool zorliOpen() const { return _zorliOpen; }
    bool trayUp() const { return _trayUp; }
    void setTrayUp(bool up);
    // The app's pages show: normal mode, or the floating panel open.
    bool appVisible() const { return _mode == CompanionMode::normal || _floatingPanelOpen; }

    // Where the controller writes its lines; none: it writes nothing.
    std::function<void(const QString &)> log;

    QCoro::Task<void> init();
    // Shows, raises and focuses the normal window.
    QCoro::Task<void> openApp();
    // Whether the window may hide into the desktop companions: false while the tray is down.
    QCoro::Task<bool> closeRequested();
    void closePanel();
    void setZorliOpen(bool open);

signals:
    void changed();

private:
    WindowHost *_host;
    CompanionMode _mode = CompanionMode::normal;
    bool _floatingPanelOpen = false;
    bool _zorliOpen = false;
    bool _trayUp = false;
};

} // namespace zq
