#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zq {

class BinaryMessenger;
class MethodChannel;
class WindowHost;

// The app's ends of the window and power hooks: the window's close and minimise, the host's
// "reopen" and "deactivated" on the app channel, and the power channel steering the motion budget.
// The handlers stay for as long as this object.
class WindowHooks {
public:
    struct Hooks {
        std::function<void()> close;
        std::function<void(bool)> reopen;
        std::function<void()> deactivated;
        std::function<void()> minimise;
    };

    WindowHooks();
    ~WindowHooks();

    // Either side may be missing; what is there is routed.
    void listenForClose(WindowHost *window, BinaryMessenger *messenger, Hooks hooks);
    // "seen" pauses idle animation while false, "lowPower" follows the host's low-power mode; the
    // host is asked once for its low-power mode. A missing channel or a failure changes nothing.
    QCoro::Task<void> watchPower(BinaryMessenger &messenger);
    // Asks the host to add or remove the login item; true only when the host says it did. No
    // messenger, no answer or an error count as refused.
    static QCoro::Task<bool> setLaunchAtLogin(BinaryMessenger *messenger, bool on);
    // Lets the window close and destroys it, which ends the app.
    static QCoro::Task<void> quitApp(WindowHost *window);

private:
    std::unique_ptr<MethodChannel> _app;
    std::unique_ptr<MethodChannel> _power;
};

} // namespace zq
