// The account operations of AppState: signing in and up, e-mailed codes, Google sign-in, the
// password, the devices and deleting the account.

#include "app/state/app_state.h"

#include "zq_api/failure.h"

#include <utility>

namespace zq {

namespace {

const QString kShortPassword = QStringLiteral("Please use a password of at least 8 characters.");
const QString kCodeSignedIn = QStringLiteral("You are signed in. Choose a new password in Settings → Account.");
const QString kPasswordUpdated = QStringLiteral("Your password was updated.");

} // namespace

QCoro::Task<bool> AppState::signIn(QString email, QString password)
{
    // The address is trimmed but the password is passed on untouched, since spaces may belong to
    // it.
    return _account([this, email = email.trimmed(), password] { return _auth.signIn(email, password); });
}

QCoro::Task<bool> AppState::signUp(QString email, QString password)
{
    std::optional<AccountSession> session;
    // Capturing by reference works because this coroutine's frame, which holds email, password and
    // session, stays suspended until the operation has finished.
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> {
        session = co_await _auth.signUp(email.trimmed(), password);
    };
    const Operation how{.clears = Clears::error, .keepsBusy = true, .signIn = true};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    // A successful call without a session is not an error, yet the result is still false because
    // nobody is signed in. As keepsBusy leaves the busy flag set after the operation, this branch
    // has to clear it itself.
    if (!session) {
        // The account waits for its e-mailed code.
        _busy = false;
        _notify();
        co_return false;
    }
    co_await _enter();
    co_return true;
}

QCoro::Task<bool> AppState::verify(QString email, QString code)
{
    return _account([this, email = email.trimmed(), code = code.trimmed()] { return _auth.verify(email, code, true); });
}

QCoro::Task<bool> AppState::sendLoginCode(QString email)
{
    std::function<QCoro::Task<void>()> call = [&]() -> QCoro::Task<void> { co_await _auth.sendCode(email.trimmed()); };
    const Operation how{.clears = Clears::error, .signIn = true};
    if (co_await _operation(how, std::move(call)) != Outcome::done)
        co_return false;
    _notify();
    co_return true;
}

QCoro::Task<bool> AppState::verifyLoginCode(QString email, QString code)
{
    // Taken before the first suspension, so that after the wait the code can tell whether this
    // object still exists without touching its members.
    const LifetimeGuard::Token alive = _lifetime.token();
    // Named first: GCC 12 destroys a converted temporary inside a co_await expression twice.
    std::function<QCoro::Task<AccountSession>()> action = [this, email = email.trimmed(), code = code.trimmed()] {
        return _auth.verify(email, code, false);
    };
    const bool entered = co_await _account(std::move(action));
    // The notice is set only after the sign-in succeeded and while the object lives; the result is
    // returned either way, as it is a local.
    if (entered && alive.alive()) {
        _notice = kCodeSignedIn;
        _notify();
    }
    co_return entered;
}

QCoro::Task<AccountSession> AppState::_google()
{
    const std::optional<AccountSession> session = co_await googleSignIn();
    // Throwing turns a missing session into a failure for _account, which expects its action to
    // deliver an AccountSession; the empty message leaves nothing to show.
    if (!session)
        throw ZqFailure(QString()); // cancelled or timed out: no error text
    co_return *session;
}

QCoro::Task<bool> AppState::signInWithGoogle()
{
    // This function is not a coroutine, so the early exit must build a finished task holding
    // false. Its lambda captures nothing, so nothing dangles once the temporary is gone.
    if (!googleSignIn || _busy)
        return []() -> QCoro::Task<bool> { co_return false; }();
    return _account([this] { return _google(); });
}

void AppState::showError()
{
    _error = kShortPassword;
    _notify();
}

void AppState::clearError()
{
    _error.reset();
    _notify();
}

QCoro::Task<bool> AppState::changePassword(QString password)
{
    // Checked before any request is made. QString::size() counts UTF-16 units, so seven plain
    // letters are refused, while four emoji of two units each pass.
    if (password.size() < 8) {
        _error = kShortPassword;
        _notify();
        co_return false;
    }
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        co_await _auth.changePassword(password);
    } catch (const ZqFailure &failure) {
        // The object may have been destroyed during the wait, so the token is tested before any
        // member is written, on the failure path as well as after success.
        if (!alive.alive())
            co_return false;
        _error = failure.message();
        _notify();
        co_return false;
    }
    if (!alive.alive())
        co_return false;
    _notice = kPasswordUpdated;
    _error.reset();
    _notify();
    co_return true;
}

QCoro::Task<bool> AppState::deleteAccount()
{
    // The local shared pointer keeps this client alive through the wait, even if _relay is reset
    // or replaced meanwhile.
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return false;
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        co_await relay->deleteAccount();
    } catch (const ZqFailure &failure) {
        if (!alive.alive())
            co_return false;
        _error = failure.message();
        _notify();
        co_return false;
    }
    if (!alive.alive())
        co_return false;
    // Local sign-out comes only after the relay has accepted the deletion; a failure returns
    // earlier and leaves the session in place.
    co_await signOut();
    co_return true;
}

QCoro::Task<std::optional<DeviceList>> AppState::devices()
{
    const std::shared_ptr<RelayClient> relay = _relay;
    if (!relay)
        co_return std::nullopt;
    try {
        DeviceList list = co_await relay->devices();
        co_return list;
    } catch (const ZqFailure &) {
        // A failed request looks the same to the caller as having no relay, and no error text is
        // set.
        co_return std::nullopt;
    }
}

QCoro::Task<bool> AppState::removeDevice(QString id)
{
    const std::shared_ptr<RelayClient> relay = _relay;
    // Nothing was removed, so it is not a success.
    if (!relay)
        co_return false;
    const LifetimeGuard::Token alive = _lifetime.token();
    try {
        co_await relay->removeDevice(id);
    } catch (const ZqFailure &failure) {
        if (!alive.alive())
            co_return false;
        _error = failure.message();
        _notify();
        co_return false;
    }
    // No liveness test is needed here, because the success path touches no member. The caller has
    // to fetch the device list again to see the change.
    co_return true;
}

} // namespace zq
