#include "app/watch/views/extension_setup_dialog.h"

namespace zq {

QCoro::Task<void> showExtensionSetup(QWidget *context, WatchCenter &center)
{
    Q_UNUSED(context);
    Q_UNUSED(center);
    co_return;
}

} // namespace zq
