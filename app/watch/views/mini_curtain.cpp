/*
 * Paints three equal pleats side by side across the widget, each with a horizontal gradient, dark
 * at its edges and light in the middle, and a curved hem.
 */
#include "app/watch/views/mini_curtain.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zq {

MiniCurtain::MiniCurtain(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(stripWidth);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MiniCurtain::paintEvent(QPaintEvent *)
{
    const double w = width(), h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double from = i * w / 3, to = (i + 1) * w / 3;
        QLinearGradient fold(from, 0, to, 0);
        fold.setColorAt(0.0, QColor(0x7E, 0x2E, 0x40));
        fold.setColorAt(0.25, QColor(0xB4, 0x48, 0x5C));
        fold.setColorAt(0.5, QColor(0xCB, 0x65, 0x77));
        fold.setColorAt(0.75, QColor(0xB4, 0x48, 0x5C));
        fold.setColorAt(1.0, QColor(0x7E, 0x2E, 0x40));
        QPainterPath pleat(QPointF(from, 0));
        // The extra half pixel overlaps the next pleat, so antialiased edges leave no seam.
        pleat.lineTo(to + 0.5, 0);
        pleat.lineTo(to + 0.5, h);
        // A quadratic curve rises half as far as its control point: 8 px for the first pleat gives
        // a 4 px lift, about 11.4 for the second gives 5.7.
        pleat.quadTo((from + to) / 2, h - 8 - 4 * std::sin(i), from, h);
        pleat.closeSubpath();
        painter.setBrush(fold);
        painter.drawPath(pleat);
    }
}

} // namespace zq
