#pragma once

#include "host/login_item.h"
#include "platform/method_channel.h"

#include <QPointer>

#include <memory>

namespace zq {

class MainWindow;
class PowerMonitor;

// The host's ends of the five method channels: it answers App's calls on capture, login, pointer
// and power, and tells App of reopen, deactivation, pointer movement, sleep and low power.
class HostChannels {
public:
    HostChannels(BinaryMessenger &messenger, MainWindow *window, LoginItem loginItem, PowerMonitor *power);
    ~HostChannels();

    // Opens the channels in their fixed order and starts forwarding the host's events.
    void open();

    void sendReopen();
    void sendDeactivated();

private:
    void handleCapture(const MethodCall &call, const MethodChannel::Respond &respond);
    void handleLogin(const MethodCall &call, const MethodChannel::Respond &respond);
    void handlePointer(const MethodCall &call, const MethodChannel::Respond &respond);
    void handlePower(const MethodCall &call, const MethodChannel::Respond &respond);

    BinaryMessenger &_messenger;
    QPointer<MainWindow> _window;
    LoginItem _loginItem;
    QPointer<PowerMonitor> _power;
    std::unique_ptr<MethodChannel> _capture, _login, _app, _pointer, _powerChannel;
    std::unique_ptr<QObject> _context;
};

} // namespace zq
