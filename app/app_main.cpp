#include "app/app_main.h"

#include "app/root_view.h"
#include "platform/app_host.h"
#include "platform/method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

namespace zq {

namespace {

// The App's ends of the host's event channels; they live as long as the process.
struct HostEvents {
    std::unique_ptr<MethodChannel> app;
    std::unique_ptr<MethodChannel> pointer;
    std::unique_ptr<MethodChannel> power;
};

HostEvents &hostEvents()
{
    static HostEvents events;
    return events;
}

} // namespace

void appMain(const AppHost &host)
{
    QWidget *window = host.window;
    auto *root = new RootView;
    if (window) {
        // The host's window knows how to host content; reach it through Qt's meta-object system
        // so App needs none of the host's headers.
        QMetaObject::invokeMethod(window, "setContent", Q_ARG(QWidget *, root));
        if (!root->parent())
            root->setParent(window);
    }

    if (host.messenger) {
        auto &events = hostEvents();
        events.app = std::make_unique<MethodChannel>(*host.messenger, QString::fromLatin1(channels::app));
        events.app->setMethodCallHandler([window](const MethodCall &call, const MethodChannel::Respond &respond) {
            if (call.method == QLatin1String("reopen") && window) {
                window->showNormal();
                window->raise();
                window->activateWindow();
            }
            respond(MethodResult::none());
        });
        events.pointer = std::make_unique<MethodChannel>(*host.messenger, QString::fromLatin1(channels::pointer));
        events.pointer->setMethodCallHandler([](const MethodCall &, const MethodChannel::Respond &respond) { respond(MethodResult::none()); });
        events.power = std::make_unique<MethodChannel>(*host.messenger, QString::fromLatin1(channels::power));
        events.power->setMethodCallHandler([](const MethodCall &, const MethodChannel::Respond &respond) { respond(MethodResult::none()); });
    }

    if (window) {
        // Until the desktop companions exist, closing the window ends the program.
        QObject::connect(window, SIGNAL(closeRequested()), QCoreApplication::instance(), SLOT(quit()));
        window->show();
    }
}

} // namespace zq
