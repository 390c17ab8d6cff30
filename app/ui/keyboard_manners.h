#pragma once

#include <QObject>

namespace zq {

// What every control of the app does with the keyboard and the wheel, kept in one place rather
// than in each control: Return and Enter press the focused button as Space does; a slider or a
// combo box takes the wheel only once it has the focus (until then the wheel scrolls the page
// under it); a scroll area is no stop of its own on the Tab walk (its controls are).
class KeyboardManners final : public QObject {
    Q_OBJECT
public:
    // Watches every widget of the application while it lives.
    explicit KeyboardManners(QObject *parent = nullptr);
    ~KeyboardManners() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zq
