/*
 * Joins the host's method channels to the app: window and app events go to the hooks handed in,
 * power messages to the shared motion budget. The app and power channels are members because their
 * handlers must outlast the call that sets them, while the login request makes a channel that ends
 * with the call.
 */
#include "app/shell/window_hooks.h"

#include "app/shell/window_host.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"
#include "zq_motion/motion_budget.h"

#include <QCoreApplication>

#include <utility>

namespace zq {

// Both are defined here because the header only declares MethodChannel, and the unique_ptr members
// need the full type to destroy it.
WindowHooks::WindowHooks() = default;
WindowHooks::~WindowHooks() = default;

void WindowHooks::listenForClose(WindowHost *window, BinaryMessenger *messenger, Hooks hooks)
{
    // These two are copied out before the whole set is moved into the channel handler below.
    if (window)
        window->setWindowHooks(hooks.close, hooks.minimise);
    if (!messenger)
        return;
    _app = std::make_unique<MethodChannel>(*messenger, QString::fromLatin1(channels::app));
    _app->setMethodCallHandler([hooks = std::move(hooks)](const MethodCall &call, const MethodChannel::Respond &respond) {
        // The host only ever reopens with false.
        if (call.method == QLatin1String("reopen") && hooks.reopen)
            hooks.reopen(false);
        else if (call.method == QLatin1String("deactivated") && hooks.deactivated)
            hooks.deactivated();
        respond(MethodResult::none());
    });
}

QCoro::Task<void> WindowHooks::watchPower(BinaryMessenger &messenger)
{
    _power = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(channels::power));
    _power->setMethodCallHandler([](const MethodCall &call, const MethodChannel::Respond &respond) {
        // Anything but a bool counts as false: "seen" without an argument pauses the budget, and
        // "lowPower" without one clears low power.
        const bool on = call.argument.typeId() == QMetaType::Bool && call.argument.toBool();
        if (call.method == QLatin1String("seen"))
            MotionBudget::instance().setPaused(!on);
        else if (call.method == QLatin1String("lowPower"))
            MotionBudget::instance().setLowPower(on);
        respond(MethodResult::none());
    });
    const MethodResult answer = co_await _power->call(QStringLiteral("lowPower"));
    // An answer of another kind, such as an error, leaves the budget as it was.
    if (answer.kind == MethodResult::Kind::value || answer.kind == MethodResult::Kind::noValue)
        MotionBudget::instance().setLowPower(answer.toBool(false));
}

QCoro::Task<bool> WindowHooks::setLaunchAtLogin(BinaryMessenger *messenger, bool on)
{
    if (!messenger)
        co_return false;
    MethodChannel login(*messenger, QString::fromLatin1(channels::login));
    const MethodResult answer = co_await login.call(QStringLiteral("set"), on);
    co_return answer.kind == MethodResult::Kind::value && answer.toBool(false);
}

QCoro::Task<void> WindowHooks::quitApp(WindowHost *window)
{
    if (window)
        window->destroy();
    else
        QCoreApplication::quit();
    co_return;
}

} // namespace zq
