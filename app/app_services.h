#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace zq {

class AccountAuth;
class AnimationSwitch;
class AppState;
class ArrivalAlerts;
class AvatarStore;
class Catalogue;
class Clock;
class CompanionController;
class CompanionFeed;
class DevicePrefs;
class E2ee;
class GlobalHotKeys;
class GoogleSignIn;
class Nav;
class Notifier;
class Prefs;
class ReminderCenter;
class ScheduledSends;
class SecureStore;
class Sounds;
class SystemTray;
class Timers;
class Updater;
class WatchCenter;
class ZorliListenable;
class ZorliStore;

// The long-lived objects, in their start-up order: appMain builds them and hands them to the root
// view, which gives each screen the few it needs. A service not built yet is null. They outlive the
// root view and every screen.
struct AppServices {
    Clock *clock = nullptr;
    Timers *timers = nullptr;
    // The text of assets/shared/avatar-spec.json, handed on unparsed to the studio.
    QString avatarSpec;
    const Catalogue *catalogue = nullptr;
    SecureStore *secureStore = nullptr;
    AccountAuth *auth = nullptr;
    AppState *state = nullptr;
    GoogleSignIn *googleSignIn = nullptr;
    Prefs *prefs = nullptr;
    QString installId;
    // The assistant and the change notification its views listen to.
    ZorliStore *zorli = nullptr;
    ZorliListenable *zorliListenable = nullptr;
    AvatarStore *avatarStore = nullptr;
    Nav *nav = nullptr;
    E2ee *e2ee = nullptr;
    Updater *updater = nullptr;
    DevicePrefs *devicePrefs = nullptr;
    Sounds *sounds = nullptr;
    Notifier *notifier = nullptr;
    ArrivalAlerts *arrivalAlerts = nullptr;
    ScheduledSends *scheduledSends = nullptr;
    CompanionFeed *companionFeed = nullptr;
    ReminderCenter *reminderCenter = nullptr;
    SystemTray *tray = nullptr;
    CompanionController *companionController = nullptr;
    // Goes offline, then ends the app (the window's title bar and the tray call it).
    std::function<QCoro::Task<void>()> quit;
    // Adds or removes the login item through the host; true when the host did it.
    std::function<QCoro::Task<bool>(bool)> setLaunchAtLogin;
    // The platform's hot keys, which carry the quick hug.
    GlobalHotKeys *hotKeys = nullptr;
    // The Couch's controller, which the screens read.
    WatchCenter *watchCenter = nullptr;
    // The desktop's switch for animations, which the Couch follows; none: always animated.
    AnimationSwitch *animations = nullptr;
};

} // namespace zq
