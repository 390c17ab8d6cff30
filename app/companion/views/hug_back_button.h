#pragma once

#include "app/ui/tween.h"
#include "zq_core/timers.h"

#include <QAbstractButton>

namespace zq {

// The pill under a friend's bubble: "Hug back ♡" until pressed, then "Hug sent ♡" in green, which
// takes no more presses. The colour fades between the two.
class HugBackButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kFadeSeconds = 0.18;

    // `timers` must outlive the button.
    HugBackButton(Timers &timers, QWidget *parent = nullptr);
    ~HugBackButton() override;

    bool sent() const { return _sent; }
    void setSent(bool sent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _sent = false;
    // 0: the "Hug back" colour, 1: the "Hug sent" colour.
    Tween _mix;
};

} // namespace zq
