#pragma once

#include <QWidget>

#include <functional>

namespace zq {

struct AppServices;

// The pages and layers that other screens put into the root view. Each is a factory: the root view
// makes the widget when its layer is due and drops it when it is not. A layer that has nothing to
// show hides itself (or lets the pointer through), so the page below stays usable. A factory left
// empty places nothing.
struct RootLayers {
    using Factory = std::function<QWidget *(const AppServices &services, QWidget *parent)>;

    // The page of the signed-in window.
    Factory readyPage;
    // Over the ready page while no spark plays and the app is visible.
    Factory namePrompt;
    // As the name prompt, once no name is wanted and no update is offered.
    Factory introGate;
    // The reminder pop-ups, 20 px from the right and bottom edges of the normal window; placed at
    // their size hint.
    Factory reminderPopups;
    // The watch party over the whole app while signed in.
    Factory watchLayer;
};

// The app's own pages and layers: the one place where later screens plug into the root view.
RootLayers appLayers();

} // namespace zq
