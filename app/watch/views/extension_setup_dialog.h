#pragma once

#include <QCoroTask>

class QWidget;

namespace zq {

class WatchCenter;

// The extension's set-up as a dialog for the bridge of `center`; ends when it closes.
QCoro::Task<void> showExtensionSetup(QWidget *context, WatchCenter &center);

} // namespace zq
