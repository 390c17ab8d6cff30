#pragma once

#include "app/ui/tween.h"
#include "zq_core/timers.h"

#include <QImage>
#include <QWidget>

namespace zq {

// A string of fairy lights across the top of the Couch's screens: bulbs hang from a sagging wire
// and a wave of light runs along them every 4 s. Only this small strip repaints each frame; under
// reduced motion, and while hidden, it stands still.
class FairyLights : public QWidget {
    Q_OBJECT
public:
    FairyLights(Timers &timers, bool reduced, QWidget *parent = nullptr);
    ~FairyLights() override;

    static constexpr int stripHeight = 18;
    // Where the wave stands, 0..1.
    double phase() const { return _wave.value(); }
    // The number of bulbs on a strip `width` wide: one every 46 px, never fewer than 6.
    static int bulbCount(double width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool _moving;
    Tween _wave;
    QImage _glows; // the four bulb colours' blurred halos, side by side
};

} // namespace zq
