#include "app/zorli/zorli_store.h"

namespace zq {

ZorliStore::ZorliStore(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<void> ZorliStore::init()
{
    co_return;
}

QCoro::Task<void> ZorliStore::reload(bool)
{
    co_return;
}

QCoro::Task<void> ZorliStore::setEnabled(bool)
{
    // Stays off until the assistant is built.
    co_return;
}

} // namespace zq
