/*
 * Relays store changes as a Qt signal for its own lifetime; the store must outlive it.
 */
#include "zq_zorli/zorli_listenable.h"

namespace zq {

ZorliListenable::ZorliListenable(ZorliStore &store, QObject *parent)
    : QObject(parent)
    , _store(store)
{
    _listener = store.addListener([this] { emit changed(); });
}

ZorliListenable::~ZorliListenable()
{
    _store.removeListener(_listener);
}

} // namespace zq
