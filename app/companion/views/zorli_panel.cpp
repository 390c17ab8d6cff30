#include "app/companion/views/zorli_panel.h"

#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/zorli/views/zorli_screen.h"
#include "app/zorli/views/zorli_setup.h"
#include "zq_zorli/zorli_listenable.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace zq {

ZorliPanel::ZorliPanel(ZorliListenable &listenable, ZorliChat::FriendsSource friends, std::function<void()> close,
                       ReminderCenter *reminders, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Zorli panel"));
    setAttribute(Qt::WA_TranslucentBackground);
    _screen = new ZorliScreen(listenable, std::move(friends), close, reminders, this);
    // Scroll bars stay inside the card: below the close button and clear of the rounded corners.
    _screen->setProperty("zqScrollInset", QStringLiteral("%1 %2").arg(4 + 26 + 6).arg(int(theme().radius.card)));
    auto *button = new QToolButton(this);
    button->setIcon(Icons::icon(Icon::close, theme().ink(), 18));
    button->setToolTip(tr("Close"));
    button->setAccessibleName(tr("Close"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // It sits over the screen's own content, so it brings the card's colour with it.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 13px; }")
                              .arg(theme().card().name(), theme().divider().name()));
    button->setFixedSize(26, 26);
    connect(button, &QToolButton::clicked, this, [close] {
        if (close)
            close();
    });
    _close = button;
    connect(&listenable, &ZorliListenable::changed, this, &ZorliPanel::_refresh, Qt::QueuedConnection);
    setFixedSize(kWidth, kHeight);
    _refresh();
}

void ZorliPanel::_refresh()
{
    // Once a provider is chosen (or its key stored) the screen brings its own controls.
    _close->setVisible(_screen->current() == _screen->setup());
    _close->raise();
}

void ZorliPanel::resizeEvent(QResizeEvent *)
{
    const Theme &t = theme();
    const QRect card(0, 0, width(), height() - kFoot);
    _screen->setGeometry(card.adjusted(1, 1, -1, -1));
    // The screen is clipped to the card's rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card.adjusted(1, 1, -1, -1)).translated(-1, -1), t.radius.card - 1, t.radius.card - 1);
    _screen->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    _close->move(card.right() - 4 - _close->width(), 4);
    _refresh();
}

void ZorliPanel::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(0, 0, width(), height() - kFoot).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, t.radius.card, t.radius.card);
    painter.fillPath(shape, t.card());
    painter.setPen(QPen(t.divider(), 1));
    painter.drawPath(shape);
}

} // namespace zq
