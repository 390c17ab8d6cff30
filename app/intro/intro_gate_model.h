#pragma once

#include "zq_core/prefs.h"
#include "zq_core/timers.h"

#include <QObject>

#include <optional>

namespace zq {

// Whether the intro tour was seen on this installation: not yet known until the preferences have
// been read (on the next turn of the timers), then false or true; it never goes back.
class IntroGateModel : public QObject {
    Q_OBJECT
public:
    // `prefs` and `timers` must outlive the model.
    IntroGateModel(Prefs &prefs, Timers &timers, QObject *parent = nullptr);
    ~IntroGateModel() override;

    static QString seenKey() { return QStringLiteral("zq.introSeen"); }

    const std::optional<bool> &seen() const { return _seen; }
    // The tour ended, by "Skip intro" or "Start": hidden at once and for good.
    void done();

signals:
    void changed();

private:
    Prefs &_prefs;
    Timers &_timers;
    Timers::Id _read = 0;
    std::optional<bool> _seen;
};

} // namespace zq
