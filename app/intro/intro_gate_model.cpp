/*
 * Loads the seen flag through a zero-delay timer and stores it once the tour is done.
 */
#include "app/intro/intro_gate_model.h"

namespace zq {

IntroGateModel::IntroGateModel(Prefs &prefs, Timers &timers, QObject *parent)
    : QObject(parent), _prefs(prefs), _timers(timers)
{
    _read = _timers.singleShot(0, [this] {
        _read = 0;
        // done() may have answered before this ran; a stored false must not undo it.
        if (_seen)
            return;
        _seen = _prefs.boolean(seenKey(), false);
        emit changed();
    });
}

IntroGateModel::~IntroGateModel()
{
    _timers.cancel(_read);
}

void IntroGateModel::done()
{
    _seen = true;
    emit changed();
    _prefs.setValue(seenKey(), true);
}

} // namespace zq
