#pragma once

#include <QWidget>

#include <functional>

namespace zq {

class AppState;
class CompanionController;
class CompanionFeed;
class DevicePrefs;
class ReminderCenter;

// Works out the window the app needs from its inputs and applies it to the companion controller.
// The desktop companions come later: for now the window stays the normal one, so the driver only
// shows its child, unchanged, over its whole area.
class CompanionDriver : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        CompanionController *controller = nullptr;
        AppState *state = nullptr;
        DevicePrefs *devicePrefs = nullptr;
        CompanionFeed *feed = nullptr;
        std::function<bool()> zorliEnabled;
        ReminderCenter *reminders = nullptr;
    };

    // Takes `child` over.
    CompanionDriver(Inputs inputs, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Inputs _inputs;
    QWidget *_child;
};

} // namespace zq
