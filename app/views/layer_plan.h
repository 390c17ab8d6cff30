#pragma once

#include "app/companion/companion_mode.h"
#include "app/state/app_state.h"

namespace zq {

// What the root view lays over the window, worked out from the state alone.
struct LayerPlan {
    enum class Page { spinner, signIn, ready };

    // What the plan is made from.
    struct Inputs {
        Phase phase = Phase::starting;
        CompanionMode mode = CompanionMode::normal;
        bool panelOpen = false;     // the floating app panel is open
        bool sparkShow = false;     // a spark plays or waits
        bool needsName = false;     // the user must still choose a name
        bool updateOffered = false; // the updater holds a release to prompt about
        bool gateShowing = false;   // the encryption gate shows a step
    };

    Page page = Page::spinner;
    bool overlay = false; // the desktop companions, beneath the app
    bool namePrompt = false;
    bool intro = false;
    bool updatePrompt = false;
    bool reminderPopups = false;
    bool watchLayer = false;
    bool gate = false;
    bool spark = false;

    static LayerPlan of(const Inputs &inputs);
    bool operator==(const LayerPlan &) const = default;
};

} // namespace zq
