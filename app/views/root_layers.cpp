#include "app/views/root_layers.h"

#include "app/app_services.h"
#include "app/intro/views/intro_gate.h"
#include "app/intro/views/name_prompt.h"
#include "app/reminders/views/reminder_popups.h"
#include "app/settings/views/settings_screen.h"
#include "app/state/nav.h"

namespace zq {

RootLayers appLayers()
{
    RootLayers layers;
    // Until the home screen comes, the signed-in window is the settings screen.
    layers.readyPage = [](const AppServices &services, QWidget *parent) -> QWidget * {
        return new SettingsScreen(services, services.nav->settingsCategory(), parent);
    };
    layers.namePrompt = [](const AppServices &services, QWidget *parent) -> QWidget * {
        return new NamePrompt(*services.state, parent);
    };
    layers.introGate = [](const AppServices &services, QWidget *parent) -> QWidget * {
        if (!services.prefs || !services.timers)
            return nullptr;
        return new IntroGate(nullptr, *services.prefs, *services.timers, MotionServices::system(), parent);
    };
    layers.reminderPopups = [](const AppServices &services, QWidget *parent) -> QWidget * {
        if (!services.reminderCenter)
            return nullptr;
        return new ReminderPopups(*services.reminderCenter, *services.state, MotionServices::system(), parent);
    };
    // The watch layer comes with its screens.
    return layers;
}

} // namespace zq
