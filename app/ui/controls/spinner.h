#pragma once

#include "app/ui/tween.h"
#include "zq_core/timers.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace zq {

// A small turning progress arc. It turns on the given timers while shown; without timers it stands
// still (a picture or a test needs no motion).
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(Timers *timers, int size, QColor colour, QWidget *parent = nullptr);
    ~Spinner() override;

    void setColour(const QColor &colour);
    QSize sizeHint() const override;

    // Paints a spinner arc at `turn` (0 to 1) into `box`; buttons draw it in place of their label.
    static void paintArc(QPainter &painter, const QRectF &box, const QColor &colour, double turn);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _size;
    QColor _colour;
    // Only with timers.
    std::optional<Tween> _turn;
};

} // namespace zq
