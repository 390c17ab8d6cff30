#include "app/avatars/avatar_store.h"

#include <utility>

namespace zq {

AvatarStore::AvatarStore(RelayGetter relay, QObject *parent)
    : QObject(parent)
    , _relay(std::move(relay))
{
}

void AvatarStore::start()
{
    ++_starts;
}

void AvatarStore::stop()
{
    ++_stops;
    emit changed();
}

QCoro::Task<void> AvatarStore::refresh()
{
    ++_refreshes;
    co_return;
}

std::optional<QImage> AvatarStore::providerFor(const QString &, const QString &)
{
    return std::nullopt;
}

bool AvatarStore::hasMain(const QString &) const
{
    return false;
}

QCoro::Task<bool> AvatarStore::removeMine()
{
    co_return false;
}

} // namespace zq
