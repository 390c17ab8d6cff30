#pragma once

#include "zq_api/relay_client.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"
#include "zq_crypto/account_keys.h"
#include "zq_crypto/device_link.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

// Device linking, on both sides. A device that holds no usable keys shows a code and claims the
// link every 3 s until another device of the account approves that code: the keys it then receives
// are kept until they are taken into use, and their acceptance is retried on every tick, since the
// relay hands a payload out only once. A device with keys approves a code shown on a new device.
class LinkAttempt {
public:
    struct Hooks {
        std::function<std::shared_ptr<RelayClient>()> relay;   // the session's client; raises when there is none
        std::function<QCoro::Task<void>(AccountKeys)> accept; // takes received keys into use; ends the attempt
        std::function<void(std::optional<QString>)> waiting;  // the device waits for a link, with an error text or none
    };

    // `timers` must outlive the attempt; every hook is given.
    LinkAttempt(Timers &timers, Hooks hooks);
    LinkAttempt(const LinkAttempt &) = delete;
    LinkAttempt &operator=(const LinkAttempt &) = delete;
    ~LinkAttempt();

    // Files a new link with the relay, shows its code and claims it every 3 s from then on.
    QCoro::Task<void> begin();
    // No more claims; the code and any received keys are forgotten.
    void end();
    // Ends the attempt and everything of the session; work still out ends quietly.
    void reset();

    // On a device that holds the keys: seals them for the new device showing `code`.
    QCoro::Task<void> approve(AccountKeys keys, QString code);

    // The code this device shows, while it waits for a link.
    const std::optional<QString> &code() const { return _code; }
    // A claim (or a retry of accepting its keys) is in flight.
    bool claiming() const { return _claiming; }

private:
    void startClaiming();
    void cancelClaim();
    QCoro::Task<void> claim();

    Timers &_timers;
    Hooks _hooks;

    std::optional<LinkRequest> _request;
    std::optional<QString> _code;
    std::optional<AccountKeys> _received; // from a claimed link, kept until they are accepted
    Timers::Id _claimTimer = 0;
    bool _claiming = false;

    // Renewed by every reset: work holds a token of the period it started in.
    LifetimeGuard _period;
};

} // namespace zq
