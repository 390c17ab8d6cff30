#include "app/companion/companion_controller.h"

#include "app/companion/window_host.h"

namespace zq {

CompanionController::CompanionController(WindowHost *host, QObject *parent)
    : QObject(parent)
    , _host(host)
{
}

void CompanionController::setTrayUp(bool up)
{
    if (_trayUp == up)
        return;
    _trayUp = up;
    emit changed();
}

QCoro::Task<void> CompanionController::init()
{
    co_return;
}

QCoro::Task<void> CompanionController::openApp()
{
    const bool changes = _zorliOpen || _mode != CompanionMode::normal;
    _zorliOpen = false;
    _mode = CompanionMode::normal;
    _floatingPanelOpen = false;
    if (_host)
        _host->bringToFront();
    if (changes)
        emit changed();
    co_return;
}

QCoro::Task<bool> CompanionController::closeRequested()
{
    // Without the desktop companions there is nowhere to hide to.
    co_return false;
}

void CompanionController::closePanel()
{
    if (!_floatingPanelOpen)
        return;
    _floatingPanelOpen = false;
    if (log)
        log(QStringLiteral("panel: put away"));
    emit changed();
}

void CompanionController::setZorliOpen(bool open)
{
    if (_zorliOpen == open)
        return;
    _zorliOpen = open;
    emit changed();
}

} // namespace zq
