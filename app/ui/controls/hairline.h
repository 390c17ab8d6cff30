#pragma once

#include <QFrame>

class QPainter;

namespace zq {

// A one-pixel divider line that stays one weight at any density: at a ratio of 1.5 a logical pixel
// is a pixel and a half, which a line at an odd position would smear over two device pixels. The
// line is drawn exactly on whole device pixels: one at ratios below 2, two at 2, and so on.
class Hairline final : public QFrame {
    Q_OBJECT
public:
    Hairline(Qt::Orientation orientation, QWidget *parent = nullptr);

    // How thick a hairline is where `painter` draws, in its logical pixels.
    static qreal weight(const QPainter &painter);
    // `rect` (in `painter`'s coordinates) with its edges moved to the nearest whole device pixels.
    static QRectF snapped(const QPainter &painter, const QRectF &rect);
    // The rectangle a hairline border is stroked along (its centre line), inside `rect`.
    static QRectF borderPath(const QPainter &painter, const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation _orientation;
};

} // namespace zq
