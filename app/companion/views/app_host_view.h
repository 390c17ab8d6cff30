#pragma once

#include <QWidget>

namespace zq {

class CompanionController;

// Hosts the app's pages inside the window. In floating mode it will show them as a movable panel;
// that comes with the desktop companions, so for now it shows its child over its whole area.
class AppHostView : public QWidget {
    Q_OBJECT
public:
    // Takes `child` over.
    AppHostView(CompanionController *controller, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CompanionController *_controller;
    QWidget *_child;
};

} // namespace zq
