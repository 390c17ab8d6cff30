#include "app/companion/system_tray.h"

#include <utility>

namespace zq {

SystemTray::SystemTray(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<bool> SystemTray::start(Callbacks callbacks)
{
    _callbacks = std::move(callbacks);
    // No menu-bar icon yet, so the window never hides into the tray.
    co_return false;
}

QCoro::Task<void> SystemTray::refresh()
{
    co_return;
}

} // namespace zq
