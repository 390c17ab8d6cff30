#include "app/views/layer_plan.h"

namespace zq {

LayerPlan LayerPlan::of(const Inputs &in)
{
    const bool ready = in.phase == Phase::ready;
    const bool floating = in.mode == CompanionMode::floating;
    // The app's pages show in the normal window, or in the floating panel while it is open.
    const bool visible = !floating || in.panelOpen;
    LayerPlan plan;
    plan.page = ready ? Page::ready : in.phase == Phase::signedOut ? Page::signIn : Page::spinner;
    plan.overlay = floating;
    // One card at a time, front first: the gate, then the name, then the intro. A card behind
    // another is not placed at all, so it can neither show nor take keys.
    plan.namePrompt = ready && !in.sparkShow && visible && !in.gateShowing;
    // The intro waits for the name, and stays away while an update is offered.
    plan.intro = plan.namePrompt && !in.needsName && !in.updateOffered;
    plan.updatePrompt = !in.sparkShow && visible;
    // In floating mode the desktop companions show the reminders themselves.
    plan.reminderPopups = !floating && ready;
    plan.watchLayer = ready;
    plan.gate = ready && visible && !in.sparkShow;
    plan.spark = in.sparkShow;
    return plan;
}

} // namespace zq
