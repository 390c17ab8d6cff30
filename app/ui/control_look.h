#pragma once

#include <QObject>

namespace zq {

// Gives every stock scroll bar and combo box of the app the theme's look (slim bars without arrow
// buttons, rounded pickers) as it is first polished. One per application; a widget tree with a
// style sheet of its own keeps it. A "zqScrollInset" property ("top bottom" in pixels) on an
// ancestor keeps the bars clear of its corners.
class ControlLook : public QObject {
    Q_OBJECT
public:
    // Installs the one look on the application (again: nothing).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace zq
