/*
 * Puts one rounded card in the middle of a scroll area and lets callers fill the card's line
 * layout. Stretches above, below and beside the card share out the spare room, and when the card
 * is taller than the stage the scroll area takes over. The card paints only its rounded shape, so
 * the layers behind it have their background fill turned off to let the stage show through.
 */
#include "app/watch/views/stage_card_frame.h"

#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(darkTheme().card());
        painter.drawRoundedRect(QRectF(rect()), 22, 22);
    }
};

} // namespace

QString StageCardFrame::scrollBarStyle()
{
    return QStringLiteral("QScrollArea { background: transparent; }"
                          "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 0; }"
                          "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 110); border-radius: 4px; min-height: 24px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

StageCardFrame::StageCardFrame(int maxWidth, QWidget *parent) : QWidget(parent), _card(new Card), _lines(new QVBoxLayout(_card))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    _card->setMaximumWidth(maxWidth);
    // On a stage narrower than the card's controls, the card still takes only the stage's width,
    // so its lines wrap inside it rather than run off its right edge.
    _card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A stretch of 100 against 1 on each side gives the card nearly all the width until its
    // maximum stops it. With `maxWidth` 420, a 1020 px stage would offer about 1000, so the card
    // stays at 420 and the sides split the rest; a 408 px stage gives it about 400.
    row->addWidget(_card, 100);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    scroll->setWidget(inner);
    // The scroll area fills its page by default; this one lies over the stage.
    inner->setAutoFillBackground(false);
    scroll->setStyleSheet(scrollBarStyle());

    _lines->setContentsMargins(24, 22, 24, 22);
    _lines->setSpacing(10);
    // Labels put into the card inherit this text colour unless they set their own.
    QPalette colours = _card->palette();
    colours.setColor(QPalette::WindowText, darkTheme().onCard());
    _card->setPalette(colours);
}

} // namespace zq
