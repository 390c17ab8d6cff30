#pragma once

#include <QPointer>
#include <QWidget>

namespace zq {

// The one keyboard-focus mark of a window: a ring in the theme's focus colour drawn outside the
// focused control, a gap away from it, so it shows against any fill the control has (a filled
// button, a switch that is on). It follows the focus inside `area` once the keyboard has moved it
// there, and stays away while the mouse is what moved it.
class FocusRing final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 2;
    static constexpr int kWidth = 2;
    // A control's corner radius, when its shape is not a stadium (the default for a control
    // shorter than 48 px): the dynamic property of this name, in logical pixels.
    static constexpr char kRadiusProperty[] = "zqFocusRadius";

    explicit FocusRing(QWidget *area);

    // The control the ring is drawn around, or none while it is hidden.
    QWidget *target() const { return isVisible() ? _target.data() : nullptr; }
    // The shape around `control`'s own rectangle that the ring follows, in its coordinates.
    static QRectF ringRect(const QWidget *control);
    static qreal radiusOf(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _follow(QWidget *now);
    void _place();
    void _watch(bool on);

    QPointer<QWidget> _area;
    bool _byMouse = false;
    QRect _clip; // where the ring may show, in its own coordinates
    QPointer<QWidget> _target;
    QList<QPointer<QWidget>> _watched;
};

} // namespace zq
