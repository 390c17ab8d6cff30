#pragma once

#include <QCoroTask>

class QWidget;

namespace zq {

class WatchCenter;

// The extension's set-up as a dialog for the bridge of `center`, still under `reduced` motion; ends
// when it closes.
QCoro::Task<void> showExtensionSetup(QWidget *context, WatchCenter &center, bool reduced);

} // namespace zq
