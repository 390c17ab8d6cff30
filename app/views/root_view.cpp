/*
 * Paints a rounded card with a bold title and a softer line below it, taking the colours from the
 * theme at each paint.
 */
#include "app/views/root_view.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zq {

RootView::RootView(const AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void RootView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(rounded, theme().window());

    QFont title = font();
    title.setPointSizeF(22);
    title.setBold(true);
    p.setFont(title);
    p.setPen(theme().ink());
    const QRectF area = rect();
    // Cutting 30 px off the bottom lifts the centre by 15 px; the 40 px cut below lowers it by 20,
    // so the two lines stand 35 px apart.
    p.drawText(area.adjusted(0, 0, 0, -30), Qt::AlignCenter, QStringLiteral("Vimbo Zorli"));

    QFont sub = font();
    sub.setPointSizeF(11);
    p.setFont(sub);
    p.setPen(theme().softInk());
    p.drawText(area.adjusted(0, 40, 0, 0), Qt::AlignCenter, tr("Moments with your friends, right on your desktop."));
}

} // namespace zq
