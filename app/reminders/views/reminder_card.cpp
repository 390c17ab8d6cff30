/*
 * Lays out and paints one due reminder as a fixed-width card, with the character on the left when
 * there is one. The constructor takes the words and the figure from ReminderCardContent::of and
 * builds the widgets once; after that only the text is fitted again, through _fitText, when the
 * card is resized. Clicks on the buttons go to the reminder centre, and the card does not remove
 * itself.
 */
#include "app/reminders/views/reminder_card.h"

#include "app/avatars/views/character_view.h"
#include "app/reminders/reminder_card_content.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zq {

namespace {

// The text laid out in `width`, at most `lines` lines, the last one cut with an ellipsis.
QString fitLines(const QString &typed, const QFont &font, int width, int lines)
{
    // Line breaks in the text are kept as breaks of the layout.
    QString text = typed;
    // QTextLayout breaks a line at U+2028 but not at a newline. One character replaces one, so
    // positions in the text stay the same.
    text.replace(u'\n', QChar::LineSeparator);
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    // A word wider than the line is split inside the word instead of running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With `lines` at 3 this is reached once two lines are stored, so the third is the last
        // one laid out.
        if (shown.size() == lines - 1) {
            QString last = text.mid(line.textStart(), line.textLength()).trimmed();
            // Blanks alone after the last line do not count as more text and bring no ellipsis.
            if (!text.mid(line.textStart() + line.textLength()).trimmed().isEmpty()) {
                // More follows: the last line shown ends in an ellipsis, cut to make room for it.
                const QFontMetrics metrics(font);
                // Measured with the ellipsis attached, so the result fits as a whole. Chopping the
                // low half of a surrogate pair leaves the high half at the end, which has to go
                // too or half a character would remain.
                while (!last.isEmpty() && metrics.horizontalAdvance(last + QStringLiteral("…")) > width) {
                    last.chop(1);
                    if (!last.isEmpty() && last.back().isHighSurrogate())
                        last.chop(1);
                }
                // Trimmed again because the cut may end on a blank; if nothing was left, the
                // ellipsis stands alone.
                last = last.trimmed() + QStringLiteral("…");
            }
            shown.append(last);
            break;
        }
        shown.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // The label does not wrap by itself, so the breaks found here are written into the text.
    return shown.join(u'\n');
}

} // namespace

ReminderCard::ReminderCard(const Reminder &reminder, ReminderCenter &center, const AppState &state,
                           MotionServices motion, QWidget *parent)
    : QWidget(parent), _reminder(reminder)
{
    const Theme &t = theme();
    const ReminderCardContent content = ReminderCardContent::of(reminder, state);
    setAccessibleName(tr("Reminder"));
    setFixedWidth(kWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 14, 10);
    row->setSpacing(8);
    if (content.figure) {
        _figureId = content.figure->id();
        const std::optional<Gesture> wave = state.catalogue().gesture(QStringLiteral("wave"));
        // The sender as they look everywhere else: their own picture when they have one, waving.
        _figure = new CharacterView(CharacterView::Values{.profile = *content.figure, .gesture = wave, .size = 48}, motion,
                                    this);
        _figure->setFixedSize(_figure->sizeHint());
        row->addWidget(_figure, 0, Qt::AlignTop);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    _heading = new QLabel(content.heading, this);
    _heading->setTextFormat(Qt::PlainText);
    QFont small = t.font(TextStyle::caption);
    small.setPixelSize(11);
    small.setWeight(QFont::DemiBold);
    _heading->setFont(small);
    QPalette grey = _heading->palette();
    grey.setColor(QPalette::WindowText, t.softInk());
    _heading->setPalette(grey);
    _heading->setAccessibleName(tr("Heading"));
    column->addWidget(_heading);
    column->addSpacing(2);
    // Kept apart from the label, which holds the cut version: fitting that one again would lose
    // words for good when the width grows.
    _fullText = content.text;
    _text = new QLabel(this);
    _text->setTextFormat(Qt::PlainText);
    QFont bold = t.font(TextStyle::body);
    bold.setPixelSize(15);
    bold.setBold(true);
    _text->setFont(bold);
    _text->setAccessibleName(tr("Reminder text"));
    // An explicit minimum replaces the one the label derives from its text, so a long line cannot
    // force the column wider than the card.
    _text->setMinimumWidth(1);
    column->addWidget(_text);
    column->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto *done = new Button(Button::Kind::filled, tr("Done"), this);
    done->setCompact(true);
    auto *snooze = new Button(Button::Kind::text, tr("Snooze 10 min"), this);
    snooze->setCompact(true);
    buttons->addWidget(done);
    buttons->addWidget(snooze);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);

    // The centre is told on the next turn: it rebuilds the stack, which takes this card away.
    const Reminder shown = reminder;
    // The receiver is the centre and the lambda owns a copy of the reminder, so a queued call does
    // not depend on the card still existing.
    ReminderCenter *centre = &center;
    connect(done, &QAbstractButton::clicked, &center, [centre, shown] { centre->done(shown); }, Qt::QueuedConnection);
    connect(snooze, &QAbstractButton::clicked, &center, [centre, shown] { centre->snooze(shown); },
            Qt::QueuedConnection);
    _fitText();
}

QString ReminderCard::heading() const
{
    return _heading->text();
}

QString ReminderCard::shownText() const
{
    return _text->text();
}

void ReminderCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fitText();
}

void ReminderCard::_fitText()
{
    // Without a usable label width it is worked out from the card: 330 less the side margins 10
    // and 14 gives 306, and a figure with its spacing takes 72 more, leaving 234.
    const int width = _text->width() > 1 ? _text->width() : kWidth - 10 - 14 - (_figure ? 64 + 8 : 0);
    _text->setText(fitLines(_fullText, _text->font(), width, kTextLines));
}

void ReminderCard::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset, widest at the bottom, leaves room for the shadow, which reaches 3 pixels below
    // the box.
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
    QPainterPath shape;
    shape.addRoundedRect(box, 18, 18);
    // Raised: a soft shadow under the card.
    for (int i = 3; i >= 1; --i) {
        // The three faint layers overlap, so the shadow is darkest just under the card and fades
        // downwards.
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, i), 18, 18);
        painter.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    painter.fillPath(shape, t.card());
    painter.setPen(QPen(t.divider(), 1));
    painter.drawPath(shape);
}

} // namespace zq
