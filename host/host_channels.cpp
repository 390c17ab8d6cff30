/*
 * Connects App's method calls to the window, the login entry and the power monitor, and passes
 * host events back over the same channels. open() creates the channels, installs a handler on
 * those that answer calls, and lends the pointer and power channels to the window as raw pointers.
 * Each call gets one response, with notImplemented for a method the handler does not know. The
 * window and power monitor are held weakly and may be absent.
 */
#include "host/host_channels.h"

#include "host/host_log.h"
#include "host/main_window.h"
#include "host/power_monitor.h"
#include "platform/app_host.h"

#include <QGuiApplication>

namespace zq {

namespace {
bool isBool(const QVariant &v) { return v.typeId() == QMetaType::Bool; }
} // namespace

HostChannels::HostChannels(BinaryMessenger &messenger, MainWindow *window, LoginItem loginItem, PowerMonitor *power)
    : _messenger(messenger), _window(window), _loginItem(std::move(loginItem)), _power(power), _context(std::make_unique<QObject>())
{
}

HostChannels::~HostChannels()
{
    // The window holds raw pointers to these two channels, so it must let go of them before they
    // are destroyed.
    if (_window) {
        _window->setPointerChannel(nullptr);
        _window->setPowerChannel(nullptr);
    }
    // The handlers capture this. Channels are still null if open() never ran, and _app is left out
    // because it has no handler.
    for (auto *c : {_capture.get(), _login.get(), _pointer.get(), _powerChannel.get()})
        if (c)
            c->setMethodCallHandler({});
}

void HostChannels::open()
{
    _capture = std::make_unique<MethodChannel>(_messenger, QString::fromLatin1(channels::capture));
    _capture->setMethodCallHandler([this](const MethodCall &c, const MethodChannel::Respond &r) { handleCapture(c, r); });

    _login = std::make_unique<MethodChannel>(_messenger, QString::fromLatin1(channels::login));
    _login->setMethodCallHandler([this](const MethodCall &c, const MethodChannel::Respond &r) { handleLogin(c, r); });

    // Outgoing only: it carries "reopen" and "deactivated", so no handler is set.
    _app = std::make_unique<MethodChannel>(_messenger, QString::fromLatin1(channels::app));

    _pointer = std::make_unique<MethodChannel>(_messenger, QString::fromLatin1(channels::pointer));
    _pointer->setMethodCallHandler([this](const MethodCall &c, const MethodChannel::Respond &r) { handlePointer(c, r); });

    _powerChannel = std::make_unique<MethodChannel>(_messenger, QString::fromLatin1(channels::power));
    _powerChannel->setMethodCallHandler([this](const MethodCall &c, const MethodChannel::Respond &r) { handlePower(c, r); });

    if (_window) {
        _window->setPointerChannel(_pointer.get());
        _window->setPowerChannel(_powerChannel.get());
    }

    if (_power) {
        // _context is the receiver and the last member declared, so it is destroyed first. That
        // cuts these connections before _powerChannel goes, which is why the lambdas use the
        // channel without a null check.
        QObject::connect(_power, &PowerMonitor::seen, _context.get(), [this](bool seen) {
            if (_window)
                _powerChannel->invokeMethod(QStringLiteral("seen"), seen);
        });
        QObject::connect(_power, &PowerMonitor::lowPowerChanged, _context.get(), [this](bool low) {
            if (_window)
                _powerChannel->invokeMethod(QStringLiteral("lowPower"), low);
        });
    }
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, _context.get(), [this](Qt::ApplicationState state) {
            // Every state other than active counts, so going from inactive to hidden sends
            // "deactivated" twice.
            if (state != Qt::ApplicationActive)
                sendDeactivated();
        });
    }
}

void HostChannels::sendReopen()
{
    // Null until open() has run; a reopen before that is dropped.
    if (_app)
        _app->invokeMethod(QStringLiteral("reopen"));
}

void HostChannels::sendDeactivated()
{
    if (_app)
        _app->invokeMethod(QStringLiteral("deactivated"));
}

void HostChannels::handleCapture(const MethodCall &call, const MethodChannel::Respond &respond)
{
    if (call.method == QLatin1String("setExcluded")) {
        // An argument that is not a bool counts as false, meaning the window may be captured, and
        // is answered with true.
        const bool wanted = isBool(call.argument) && call.argument.toBool();
        if (_window)
            _window->setCaptureExcluded(wanted);
        // X11 keeps no window out of captures: only the wish to be included is honoured, so App
        // falls back to watching for a capture.
        respond(MethodResult::of(!wanted));
    } else if (call.method == QLatin1String("capturing")) {
        // No capture is detected here, so the answer is the same whatever is on the screen.
        respond(MethodResult::of(false));
    } else {
        respond(MethodResult::notImplemented());
    }
}

void HostChannels::handleLogin(const MethodCall &call, const MethodChannel::Respond &respond)
{
    // Unlike setExcluded, a wrong argument type is refused as notImplemented, so a malformed call
    // never touches the autostart entry.
    if (call.method == QLatin1String("set") && isBool(call.argument)) {
        const bool enabled = call.argument.toBool();
        const bool done = _loginItem.set(enabled);
        if (!done)
            qCWarning(zqHost).noquote() << "host: could not" << (enabled ? "write" : "remove") << "the autostart entry"
                                        << _loginItem.entryPath();
        respond(MethodResult::of(done));
    } else
        respond(MethodResult::notImplemented());
}

void HostChannels::handlePointer(const MethodCall &call, const MethodChannel::Respond &respond)
{
    if (call.method == QLatin1String("watch") && isBool(call.argument)) {
        if (_window)
            _window->watchPointer(call.argument.toBool());
        // Answered the same with or without a window, so the reply does not tell whether watching
        // began.
        respond(MethodResult::none());
    } else {
        respond(MethodResult::notImplemented());
    }
}

void HostChannels::handlePower(const MethodCall &call, const MethodChannel::Respond &respond)
{
    if (call.method == QLatin1String("lowPower"))
        respond(MethodResult::of(_power ? _power->lowPower() : false));
    else
        respond(MethodResult::notImplemented());
}

} // namespace zq
