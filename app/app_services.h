#pragma once

namespace zq {

class AccountAuth;
class AppState;
class ArrivalAlerts;
class Catalogue;
class Clock;
class DevicePrefs;
class E2ee;
class GlobalHotKeys;
class Prefs;
class ReminderCenter;
class ScheduledSends;
class SecureStore;
class Timers;

// The long-lived objects, in their start-up order: appMain builds them and hands them to the root
// view, which gives each screen the few it needs. A service not built yet is null. They outlive the
// root view and every screen.
struct AppServices {
    Clock *clock = nullptr;
    Timers *timers = nullptr;
    Prefs *prefs = nullptr;
    SecureStore *secureStore = nullptr;
    DevicePrefs *devicePrefs = nullptr;
    const Catalogue *catalogue = nullptr;
    AccountAuth *auth = nullptr;
    AppState *state = nullptr;
    E2ee *e2ee = nullptr;
    ArrivalAlerts *arrivalAlerts = nullptr;
    ScheduledSends *scheduledSends = nullptr;
    ReminderCenter *reminderCenter = nullptr;
    // The platform's hot keys, which carry the quick hug.
    GlobalHotKeys *hotKeys = nullptr;
};

} // namespace zq
