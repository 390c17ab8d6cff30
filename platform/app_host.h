#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace zq {

class AppWindow;
class BinaryMessenger;
class PlatformRegistry;

// What the host program hands to App's entry: the window App paints into, App's end of the
// method channels, the platform services in their order of registration and where App keeps its log.
struct AppHost {
    AppWindow *window = nullptr;
    BinaryMessenger *messenger = nullptr;
    PlatformRegistry *services = nullptr;
    // Empty: App writes no log file.
    QString logFile;
    // The loopback port that keeps the app to one copy per user.
    quint16 instancePort = 47809;
    // Takes App's exit-request hook: the host runs it when the system asks the program to end (a
    // termination signal, the desktop session ending) and ends the program once it completes.
    std::function<void(std::function<QCoro::Task<void>()>)> listenForExit;
};

// The channel names shared by the two deliverables.
namespace channels {
inline constexpr char capture[] = "vimbozorli/capture";
inline constexpr char login[] = "vimbozorli/login";
inline constexpr char app[] = "vimbozorli/app";
inline constexpr char pointer[] = "vimbozorli/pointer";
inline constexpr char power[] = "vimbozorli/power";
} // namespace channels

} // namespace zq
