#pragma once

#include <QWidget>

namespace zq {

class AppState;
class CompanionController;
class CompanionFeed;
class DevicePrefs;
class ReminderCenter;
class ZorliStore;

// The desktop companions: friends' characters on the screen edges in floating mode. They come
// later; until then the layer is empty and lets the pointer through.
class CompanionOverlay : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        CompanionController *controller = nullptr;
        AppState *state = nullptr;
        DevicePrefs *devicePrefs = nullptr;
        CompanionFeed *feed = nullptr;
        ZorliStore *zorli = nullptr;
        double settleDelay = 5.0;
        ReminderCenter *reminders = nullptr;
    };

    explicit CompanionOverlay(Inputs inputs, QWidget *parent = nullptr);

private:
    Inputs _inputs;
};

} // namespace zq
