#pragma once

#include "zq_api/account_session.h"

namespace zq {

// Keeps the session in memory only: zq-friend stores nothing on disk.
class MemorySessionStore final : public SessionStore {
public:
    QCoro::Task<std::optional<AccountSession>> read() override;
    QCoro::Task<void> write(AccountSession session) override;
    QCoro::Task<void> clear() override;

private:
    std::optional<AccountSession> _session;
};

} // namespace zq
