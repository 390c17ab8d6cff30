/*
 * Keeps the stack of reminder cards and the result bubble in step with the reminder centre and the
 * app state. Both report changes through signals that lead to _rebuild, which compares the
 * standing cards with what should be shown now, drops the outdated ones, and fills the column
 * afresh in due order. The cards are found as direct children of the widget, so parentage is the
 * only record of which ones stand.
 */
#include "app/reminders/views/reminder_popups.h"

#include "app/reminders/reminder_card_content.h"
#include "app/reminders/views/reminder_card.h"
#include "app/state/app_state.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zq {

namespace {

// The result text: white on a dark, nine-tenths opaque rounded box.
class SayBubble : public QLabel {
public:
    explicit SayBubble(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        QFont font = theme().font(TextStyle::small);
        font.setPixelSize(13);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, theme().onToast());
        setPalette(palette);
        setContentsMargins(14, 9, 14, 9);
        setMaximumWidth(ReminderPopups::kBubbleWidth);
        setAccessibleName(QStringLiteral("Reminder note"));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 12, 12);
        QColor dark = theme().ink();
        dark.setAlphaF(0.9);
        painter.fillPath(box, dark);
        // QLabel::paintEvent opens its own painter on this widget, and only one may be active on
        // it at a time.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

ReminderPopups::ReminderPopups(ReminderCenter &center, const AppState &state, MotionServices motion, QWidget *parent)
    : QWidget(parent), _center(center), _state(state), _motion(motion)
{
    setAccessibleName(tr("Reminders"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The widget takes the size its layout asks for, so it follows the cards and the bubble.
    _column->setSizeConstraint(QLayout::SetFixedSize);
    _bubble = new SayBubble(this);
    connect(&_center, &ReminderCenter::changed, this, &ReminderPopups::_rebuild);
    // A sender who becomes known or unknown changes the heading and the character.
    connect(&_state, &AppState::changed, this, &ReminderPopups::_rebuild);
    _rebuild();
}

QList<ReminderCard *> ReminderPopups::cards() const
{
    // A card that _rebuild has detached drops out of this list at once, even before it is deleted.
    return findChildren<ReminderCard *>(Qt::FindDirectChildrenOnly);
}

QString ReminderPopups::bubble() const
{
    // Judged relative to the stack, so a bubble switched on counts even while the stack's own
    // window is hidden.
    return _bubble->isVisibleTo(this) ? _bubble->text() : QString();
}

void ReminderPopups::_rebuild()
{
    const QList<Reminder> shown = ReminderCardContent::shown(_center);
    // Cards that still stand keep their character, so a wave is not restarted by another change.
    QList<ReminderCard *> kept;
    for (ReminderCard *card : cards()) {
        const ReminderCardContent content = ReminderCardContent::of(card->reminder(), _state);
        const QString figure = content.figure ? content.figure->id() : QString();
        // A sender who becomes known changes the heading or the figure id, and the card is then
        // replaced.
        if (shown.contains(card->reminder()) && card->heading() == content.heading && card->figureId() == figure) {
            kept.append(card);
        } else {
            _column->removeWidget(card);
            card->hide();
            card->setParent(nullptr);
            card->deleteLater();
        }
    }
    // Deleting a layout item leaves its widget alone: kept cards and the bubble survive and are
    // added again below with new gaps.
    while (QLayoutItem *item = _column->takeAt(0))
        delete item;
    for (const Reminder &reminder : shown) {
        ReminderCard *card = nullptr;
        for (ReminderCard *standing : std::as_const(kept)) {
            if (standing->reminder() == reminder)
                card = standing;
        }
        if (!card)
            card = new ReminderCard(reminder, _center, _state, _motion, this);
        // The gap comes before each entry, the first included: three cards and a bubble take 40
        // pixels of gaps.
        _column->addSpacing(kGap);
        _column->addWidget(card, 0, Qt::AlignRight);
    }
    const std::optional<QString> &say = _center.say();
    _bubble->setText(say.value_or(QString()));
    _bubble->setVisible(say.has_value());
    if (say) {
        _column->addSpacing(kGap);
        _column->addWidget(_bubble, 0, Qt::AlignRight);
    }
    setVisible(!shown.isEmpty() || say.has_value());
    // The size must be settled before the move, which reads it: a stack of 330 by 200 in a parent
    // of 1000 by 700 goes to 650, 480.
    adjustSize();
    // Kept in a corner by the root view: the corner stays put as the stack grows or shrinks.
    if (parentWidget() && property("zq.corner").toBool()) {
        const int margin = 20;
        move(parentWidget()->width() - width() - margin, parentWidget()->height() - height() - margin);
    }
}

} // namespace zq
