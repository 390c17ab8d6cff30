#pragma once

#include "app/ui/tween.h"
#include "zq_core/timers.h"

#include <QWidget>

namespace zq {

// Theatre curtains with a valance over the stage: two pleated panels that meet in the middle when
// closed and draw back to narrow drapes when something plays. They let every click through, so
// whatever lies under a visible part stays usable. The panels repaint only when they change size.
class Curtains : public QWidget {
    Q_OBJECT
public:
    Curtains(Timers &timers, bool reduced, QWidget *parent = nullptr);
    ~Curtains() override;

    // Draws the curtains back (or closes them) over 1.4 s from wherever they stand; at once under
    // reduced motion.
    void setOpen(bool open);
    bool isOpen() const { return _open; }
    // The share of the width each panel covers now: 0.5 closed, 0.07 open.
    double panelShare() const { return _share; }

    // The number of pleats of a panel `width` wide: one every 26 px, never fewer than 3.
    static int pleatCount(double width);
    // The number of scallops of a valance `width` wide: one every 40 px, never fewer than 6.
    static int scallopCount(double width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    bool _reduced;
    bool _open = false;
    double _share = 0.5;
    Tween _move;
    QWidget *_left;
    QWidget *_right;
    QWidget *_valance;
};

} // namespace zq
