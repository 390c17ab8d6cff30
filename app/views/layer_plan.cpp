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
    plan.namePrompt = ready && !in.sparkShow && visible;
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
