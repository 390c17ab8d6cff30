#pragma once

#include <QWidget>

#include <functional>

namespace zq {

class AppState;
class CompanionController;
class CompanionFeed;
class DevicePrefs;
class ReminderCenter;

// An invisible view at the root that decides, on every change of the app's state, the device
// settings, the feed, the reminders and the controller, which form the window takes, and hands
// it to the controller. It shows its child unchanged over its whole area.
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
    // One evaluation, as every change runs it.
    void evaluate();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Inputs _inputs;
    QWidget *_child;
    // The app was moved onto the desktop once in this ready period.
    bool _opened = false;
    bool _evaluating = false;
};

} // namespace zq
