#include "app/views/root_layers.h"

#include "app/app_services.h"
#include "app/home/views/home_screen.h"
#include "app/settings/views/settings_screen.h"
#include "app/state/nav.h"
#include "app/studio/views/studio_screen.h"

namespace zq {

RootLayers appLayers()
{
    RootLayers layers;
    // The signed-in window is the home screen, with the settings and studio screens as its sections.
    layers.readyPage = [](const AppServices &services, QWidget *parent) -> QWidget * {
        auto *home = new HomeScreen(services, parent);
        home->setSectionPage(Section::settings, new SettingsScreen(services, services.nav->settingsCategory(), home));
        home->setSectionPage(Section::studio,
                             new StudioScreen(services.state, services.avatarStore, services.avatarSpec, home));
        return home;
    };
    // The name prompt, the intro gate, the reminder pop-ups and the watch layer come with their
    // screens.
    return layers;
}

} // namespace zq
