/*
 * Holds one optional session: `write` replaces it, `clear` empties it, and `read` returns a copy,
 * empty at first.
 */
#include "memory_session_store.h"

namespace zq {

QCoro::Task<std::optional<AccountSession>> MemorySessionStore::read()
{
    co_return _session;
}

QCoro::Task<void> MemorySessionStore::write(AccountSession session)
{
    _session = std::move(session);
    co_return;
}

QCoro::Task<void> MemorySessionStore::clear()
{
    _session.reset();
    co_return;
}

} // namespace zq
