#pragma once

// What E2ee shares with its parts (the key directory, the link attempt, the history re-sealer).

#include "zq_api/failure.h"
#include "zq_core/lifetime_guard.h"
#include "zq_crypto/crypto_error.h"

#include <QString>

#include <exception>

namespace zq {

inline const QString kTryAgain = QStringLiteral("Something went wrong. Please try again.");

// The session a piece of work began in has ended (stop, or the manager is gone): it ends quietly.
struct Abandoned {};

// Work resumed after an await goes on only while its session holds.
inline void ensureCurrent(const LifetimeGuard::Token &session)
{
    if (!session.alive())
        throw Abandoned{};
}

inline bool isAbandoned(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Abandoned &) {
        return true;
    } catch (...) {
        return false;
    }
}

// A failure as one line of the log.
inline QString describeFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZqFailure &f) {
        return f.message();
    } catch (const CryptoError &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace zq
