/*
 * Fills a table of functions, each of which makes one layer of the window when it is called with
 * the services and a parent. Nothing is built here; the widgets come into being when the functions
 * run. Services that may be absent are checked first: a layer that lacks its own returns null, and
 * the home screen simply gets no page for that section.
 */
#include "app/views/root_layers.h"

#include "app/app_services.h"
#include "app/home/views/home_screen.h"
#include "app/intro/views/intro_gate.h"
#include "app/intro/views/name_prompt.h"
#include "app/reminders/views/reminder_popups.h"
#include "app/settings/views/settings_screen.h"
#include "app/state/nav.h"
#include "app/studio/views/studio_screen.h"
#include "app/ui/platform_motion.h"
#include "app/watch/views/couch_motion_frame.h"
#include "app/watch/views/couch_screen.h"
#include "app/watch/views/watch_layer.h"
#include "app/zorli/views/zorli_screen.h"
#include "app/zorli/zorli_friends.h"

namespace zq {

namespace {

// The Couch's views run on the app's motion and follow the desktop's wish for still pictures.
CouchServices couchServices(const AppServices &services, bool reduced)
{
    // Dereferences the watch centre, so callers check for it first. The wish for reduced motion is
    // a plain value, fixed at the time of the call.
    return CouchServices{*services.watchCenter, *services.state, MotionServices::system(), reduced};
}

} // namespace

RootLayers appLayers()
{
    RootLayers layers;
    // The signed-in window is the home screen, with the settings and studio screens as its sections.
    layers.readyPage = [](const AppServices &services, QWidget *parent) -> QWidget * {
        // The section pages take home as their parent, so they are destroyed together with it.
        auto *home = new HomeScreen(services, parent);
        home->setSectionPage(Section::settings, new SettingsScreen(services, services.nav->settingsCategory(), home));
        home->setSectionPage(Section::studio,
                             new StudioScreen(services.state, services.avatarStore, services.avatarSpec, home));
        // The friends callback captures state by copy, because the services reference belongs to
        // this call while the callback can run later. It asks zorliFriends anew each time, so the
        // page does not work from a list frozen at its creation.
        if (services.zorliListenable)
            home->setSectionPage(Section::zorli, new ZorliScreen(*services.zorliListenable, [state = services.state] {
                return zorliFriends(*state);
            }, {}, services.reminderCenter, home));
        if (services.watchCenter)
            home->setSectionPage(Section::watch, new CouchMotionFrame(services.animations, [services](bool reduced, QWidget *frame) {
                return new CouchScreen(couchServices(services, reduced), frame);
            }, home));
        return home;
    };
    layers.namePrompt = [](const AppServices &services, QWidget *parent) -> QWidget * {
        return new NamePrompt(*services.state, parent);
    };
    layers.introGate = [](const AppServices &services, QWidget *parent) -> QWidget * {
        // Both are dereferenced below, so without either of them there is no intro.
        if (!services.prefs || !services.timers)
            return nullptr;
        return new IntroGate(nullptr, *services.prefs, *services.timers, MotionServices::system(), parent);
    };
    layers.reminderPopups = [](const AppServices &services, QWidget *parent) -> QWidget * {
        if (!services.reminderCenter)
            return nullptr;
        return new ReminderPopups(*services.reminderCenter, *services.state, MotionServices::system(), parent);
    };
    layers.watchLayer = [](const AppServices &services, QWidget *parent) -> QWidget * {
        // Has to come before couchServices, which dereferences the watch centre.
        if (!services.watchCenter)
            return nullptr;
        // The root view makes the layer again when the desktop's switch flips.
        return new WatchLayer(couchServices(services, platformDisablesAnimations(services.animations)), parent);
    };
    return layers;
}

} // namespace zq
