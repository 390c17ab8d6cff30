#pragma once

#include <QCoroTask>

class QWidget;

namespace zq {

// Why nothing can be shared on this desktop and what to do about it; ends when the dialog closes.
// On Linux the screens are captured through X11, which asks no permission: an empty list of
// sources means a Wayland session, where nothing can be captured.
QCoro::Task<void> screenShareHelp(QWidget *context);

} // namespace zq
