#include "app/views/root_layers.h"

#include "app/app_services.h"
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
    // The name prompt, the intro gate, the reminder pop-ups and the watch layer come with their
    // screens.
    return layers;
}

} // namespace zq
