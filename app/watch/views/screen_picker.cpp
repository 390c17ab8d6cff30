#include "app/watch/views/screen_picker.h"

namespace zq {

QCoro::Task<void> pickScreenToShare(QWidget *context, WatchRoom &room)
{
    Q_UNUSED(context);
    Q_UNUSED(room);
    co_return;
}

} // namespace zq
