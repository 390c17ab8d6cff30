/*
 * Turns changes from several sources into one decision about the window's form. The change signals
 * queue evaluate(), which reads settings, state, feed and reminders afresh, so the result does not
 * depend on which signal came or how many. It passes the capture and keep-friends settings on
 * first. Then it either moves the app between window and desktop and stops there, or counts what
 * there is to show and applies the form that desiredWindow() gives.
 */
#include "app/companion/views/companion_driver.h"

#include "app/companion/companion_controller.h"
#include "app/companion/companion_feed.h"
#include "app/services/reminder_center.h"
#include "app/state/app_state.h"
#include "zq_core/device_prefs.h"

#include <QTimer>

namespace zq {

CompanionDriver::CompanionDriver(Inputs inputs, QWidget *child, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)), _child(child)
{
    setAccessibleName(QStringLiteral("Companion driver"));
    _child->setParent(this);
    _child->setGeometry(rect());
    if (!_inputs.controller)
        return;
    // Queued: a change seen while the controller notifies is decided once it has finished.
    const auto later = [this] { QMetaObject::invokeMethod(this, &CompanionDriver::evaluate, Qt::QueuedConnection); };
    connect(_inputs.controller, &CompanionController::changed, this, later);
    if (_inputs.state)
        connect(_inputs.state, &AppState::changed, this, later);
    if (_inputs.devicePrefs)
        connect(_inputs.devicePrefs, &DevicePrefs::changed, this, later);
    if (_inputs.feed)
        connect(_inputs.feed, &CompanionFeed::changed, this, later);
    if (_inputs.reminders)
        connect(_inputs.reminders, &ReminderCenter::changed, this, later);
    later();
}

void CompanionDriver::evaluate()
{
    CompanionController *controller = _inputs.controller;
    // _evaluating turns away a nested call made while the controller acts. Feed and reminders may
    // be null and then count as nothing to show.
    if (!controller || !_inputs.state || !_inputs.devicePrefs || _evaluating)
        return;
    _evaluating = true;
    const DeviceSettings settings = _inputs.devicePrefs->settings();
    const AppState &state = *_inputs.state;
    controller->keepOutOfCapturesNow(settings.hideWhenSharing() && !controller->panelOpen());
    controller->setKeepFriendsWithApp(settings.keepFriendsWithApp());
    const bool ready = state.phase() == Phase::ready;
    // Each return below has to call this, or _evaluating stays set and no later change is
    // evaluated.
    const auto done = [this] { _evaluating = false; };
    if (!ready) {
        // Leaving the ready phase clears the mark, so the next one may move the app to the desktop
        // again.
        _opened = false;
        if (controller->mode() == CompanionMode::floating)
            controller->toWindow();
        return done();
    }
    if (controller->panelOpen() && !controller->keepFriendsWithApp()) {
        controller->toWindow();
        return done();
    }
    // The move to the desktop happens once, when the app first stands signed in. An app already
    // on the desktop has made it: a later switch to the window (a Couch room opening) stays.
    if (controller->mode() == CompanionMode::floating)
        _opened = true;
    if (controller->mode() == CompanionMode::normal && controller->keepFriendsWithApp() && controller->trayUp()
        && controller->current() == DesiredWindow::normal() && !_opened) {
        // Set before openApp(), so a later evaluation cannot ask for the same move again.
        _opened = true;
        controller->openApp();
        return done();
    }
    int companions = 0;
    if (_inputs.feed) {
        companions = int(CompanionFeed::companionsToShow(_inputs.feed->activeIds(), state.friends(), settings).size());
        if (state.snapshot() && !state.snapshot()->profile.id().isEmpty()) {
            const QString own = state.snapshot()->profile.id().toUpper();
            if (CompanionFeed::showMine(_inputs.feed->eventFor(own).has_value(), settings))
                ++companions;
        }
    }
    const bool spark = !state.shows().isEmpty() && settings.sparksEnabled() && !settings.workMode();
    // An empty zorliEnabled counts as off. It is tested before the call because calling an empty
    // std::function throws.
    const bool zorli = controller->zorliOpen() && _inputs.zorliEnabled && _inputs.zorliEnabled();
    const bool reminders = _inputs.reminders && (!_inputs.reminders->due().isEmpty() || _inputs.reminders->say());
    controller->apply(desiredWindow(controller->panelOpen(), companions, controller->captureHides(), controller->mode(),
                                    zorli || reminders, spark));
    done();
}

void CompanionDriver::resizeEvent(QResizeEvent *)
{
    _child->setGeometry(rect());
}

} // namespace zq
