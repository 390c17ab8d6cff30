/*
 * Builds a fixed-size chat card and keeps it in step with AppState: the changed signal runs
 * _rebuild(), which refreshes the name, moments, chips and error, but replaces moment and chip
 * widgets only when their content differs. Text goes out through send(), reached from a chip or
 * from submit(), which first offers the line to the reminder centre if there is one. Both are
 * coroutines that take a lifetime token before they suspend, because the card may be destroyed
 * while they wait.
 */
#include "app/companion/views/mini_chat.h"

#include "app/chats/views/chat_chip.h"
#include "app/services/reminder_center.h"
#include "app/state/app_state.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zq {

namespace {

QToolButton *iconButton(Icon icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(icon, theme().ink(), 18));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One moment as a rounded bubble; the text is the friend's own words, so plain text.
QWidget *momentBubble(const QString &text, bool mine, QWidget *parent)
{
    const Theme &t = theme();
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *label = plainLabel(text, TextStyle::note, t.ink(), row);
    label->setWordWrap(true);
    label->setMaximumWidth(MiniChat::kBubbleWidth);
    label->setContentsMargins(10, 6, 10, 6);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, mine ? t.selected() : t.surface());
    label->setPalette(palette);
    label->setAccessibleName(mine ? QStringLiteral("Mine") : QStringLiteral("Theirs"));
    // The stretch takes the spare width, so placing it before the label pushes the user's own
    // bubbles right and placing it after keeps the friend's left.
    if (mine)
        line->addStretch(1);
    line->addWidget(label);
    if (!mine)
        line->addStretch(1);
    return row;
}

} // namespace

// Builds the widgets from top to bottom and fills them last. The connection to the state and the
// first _rebuild() have to stay at the end, since _rebuild() touches the name, list, chip row and
// error label without checking that they exist.
MiniChat::MiniChat(AppState &state, Profile friendProfile, ReminderCenter *reminders, std::function<void()> onClose,
                   std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent)
    , _state(state)
    , _friend(std::move(friendProfile))
    , _reminders(reminders)
    , _onClose(std::move(onClose))
    , _onOpen(std::move(onOpen))
{
    const Theme &t = theme();
    setAccessibleName(QStringLiteral("Mini chat"));
    // Leaves the corners outside the rounded card see-through; paintEvent() fills the shape
    // itself.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kWidth, kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setAccessibleName(QStringLiteral("Mini chat header"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(t.space.large, t.space.small, t.space.small, t.space.small);
    _name = new ElidedLabel(header);
    QFont nameFont = t.font(TextStyle::body);
    nameFont.setPointSizeF(15);
    nameFont.setBold(true);
    _name->setFont(nameFont);
    headerRow->addWidget(_name, 1);
    QToolButton *open = iconButton(Icon::desktop, tr("Open in the app"), header);
    QToolButton *close = iconButton(Icon::close, tr("Close"), header);
    headerRow->addWidget(open);
    headerRow->addWidget(close);
    connect(open, &QToolButton::clicked, this, [this] {
        if (_onOpen)
            _onOpen();
    });
    connect(close, &QToolButton::clicked, this, [this] {
        if (_onClose)
            _onClose();
    });
    column->addWidget(header);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands ownership to the scroll area; the
    // chip row further down works the same way.
    _list = new QWidget;
    _list->setAccessibleName(QStringLiteral("Conversation"));
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(t.space.medium, t.space.small, t.space.medium, t.space.small);
    _listColumn->setSpacing(6);
    _scroll->setWidget(_list);
    QPalette clear = _scroll->palette();
    clear.setColor(QPalette::Window, t.card());
    _scroll->setPalette(clear);
    _list->setPalette(clear);
    column->addWidget(_scroll, 1);
    // Whenever the list grows, the newest moment stays in view.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { _scroll->verticalScrollBar()->setValue(max); });

    column->addWidget(divider(this));

    auto *bottom = new QWidget(this);
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(t.space.medium, t.space.small, t.space.medium, t.space.small);
    bottomColumn->setSpacing(t.space.small);
    _input = new QLineEdit(bottom);
    _input->setPlaceholderText(tr("Your words, or /reminder in 10 min …"));
    _input->setMaxLength(kTextLimit);
    _input->setAccessibleName(QStringLiteral("Mini chat input"));
    _input->setFont(t.font(TextStyle::note));
    // The app's own field, not the toolkit's plain box.
    _input->setStyleSheet(t.fieldStyleSheet());
    _input->setMinimumHeight(t.control.compactFieldHeight - 6);
    bottomColumn->addWidget(_input);
    connect(_input, &QLineEdit::returnPressed, this, [this] { submit(); });

    auto *chipScroll = new QScrollArea(bottom);
    chipScroll->setFrameShape(QFrame::NoFrame);
    // The chips keep their own width; the row scrolls sideways under the wheel.
    chipScroll->setWidgetResizable(false);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(36);
    // Wheel events reach the viewport, not the scroll area itself, so the filter that turns them
    // into sideways scrolling sits there.
    chipScroll->viewport()->installEventFilter(this);
    _chipScroll = chipScroll;
    _chipRow = new QWidget;
    _chipRow->setPalette(clear);
    _chipLayout = new QHBoxLayout(_chipRow);
    _chipLayout->setContentsMargins(0, 0, 0, 0);
    _chipLayout->setSpacing(6);
    chipScroll->setWidget(_chipRow);
    chipScroll->setPalette(clear);
    bottomColumn->addWidget(chipScroll);

    _error = new QLabel(bottom);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setFont(t.font(TextStyle::small));
    QPalette red = _error->palette();
    red.setColor(QPalette::WindowText, t.danger());
    _error->setPalette(red);
    _error->setAccessibleName(QStringLiteral("Mini chat error"));
    bottomColumn->addWidget(_error);
    column->addWidget(bottom);

    connect(&_state, &AppState::changed, this, &MiniChat::_rebuild);
    _rebuild();
}

QStringList MiniChat::shownTexts() const
{
    return _shown;
}

QString MiniChat::errorText() const
{
    // isHidden() reports only the label's own state, so an error can be read even while the card
    // around it is not on screen. The text is the shortened one the label shows.
    return _error->isHidden() ? QString() : _error->text();
}

void MiniChat::_rebuild()
{
    const QString name = _state.displayName(_friend);
    _name->setFullText(name);
    _name->setAccessibleName(name);

    QList<Moment> moments = _state.conversation(_friend);
    // Keeps the tail of the conversation: of 55 moments, the first 15 are dropped and the last 40
    // stay.
    if (moments.size() > kShownMoments)
        moments = moments.mid(moments.size() - kShownMoments);
    QStringList texts;
    for (const Moment &m : moments)
        texts << m.text();
    // Unchanged texts leave the bubbles and the scroll position alone. The count check covers the
    // first run: with no moments, the new list equals the still empty _shown, and without it the
    // greeting hint would not appear. Afterwards the column holds at least its stretch.
    if (texts != _shown || _listColumn->count() == 0) {
        _shown = texts;
        // takeAt() only detaches an item from the layout, so the widget and the item are deleted
        // separately. A stretch has no widget, and deleting null does nothing.
        while (QLayoutItem *item = _listColumn->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const std::optional<Snapshot> &snapshot = _state.snapshot();
        const QString own = snapshot ? snapshot->profile.id().toUpper() : QString();
        // Pushes a short conversation down to the input. With no moments, a second stretch after
        // the hint centres it vertically.
        _listColumn->addStretch(1);
        if (moments.isEmpty()) {
            QLabel *empty = plainLabel(tr("Say hello with a greeting below."), TextStyle::note, theme().softInk(), _list);
            empty->setAlignment(Qt::AlignCenter);
            empty->setWordWrap(true);
            _listColumn->addWidget(empty);
            _listColumn->addStretch(1);
        }
        for (const Moment &m : std::as_const(moments))
            _listColumn->addWidget(momentBubble(m.text(), m.sender().toUpper() == own, _list));
    }
    _rebuildChips();
    const std::optional<QString> &error = _state.error();
    // Limits the error to about two lines: 2 * (340 - 30) gives 620 pixels of text. Word wrap can
    // still break it into a third line, so the maximum height below caps the label as well.
    _error->setText(error ? QFontMetrics(_error->font()).elidedText(*error, Qt::ElideRight, 2 * (kWidth - 30))
                          : QString());
    _error->setMaximumHeight(2 * QFontMetrics(_error->font()).lineSpacing() + 2);
    _error->setVisible(error.has_value());
}

void MiniChat::_rebuildChips()
{
    QList<Gesture> gestures = _state.gesturesFor(_friend);
    if (gestures.size() > kChips)
        gestures = gestures.mid(0, kChips);
    QStringList ids;
    for (const Gesture &g : gestures)
        ids << g.id;
    // Chips are recreated only when the ids or their order change, so ordinary state changes keep
    // the existing buttons.
    if (ids != _chipIds) {
        _chipIds = ids;
        qDeleteAll(_chips);
        _chips.clear();
        for (const Gesture &g : gestures) {
            auto *chip = new ChatChip(g.title, std::nullopt, _chipRow);
            chip->setAccessibleName(g.title);
            connect(chip, &QAbstractButton::clicked, this, [this, g] { send(g); });
            _chipLayout->addWidget(chip);
            _chips << chip;
        }
        // The scroll area does not resize its content here, so the row has to take its new width
        // itself or the added chips would be cut off.
        _chipRow->adjustSize();
    }
    // Runs on every rebuild, outside the id check, because the busy state can change while the
    // gestures stay the same.
    for (QAbstractButton *chip : std::as_const(_chips))
        chip->setEnabled(!_state.busy());
}

// The gesture is taken by value so that the coroutine holds its own copy: a rebuild during the
// wait may delete the chip whose click handler owns the original. The input is touched afterwards
// only if the send succeeded and the card still exists; a failed send keeps the text.
QCoro::Task<void> MiniChat::send(Gesture gesture)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    const bool ok = co_await _state.send(_friend, gesture, _input->text());
    if (ok && alive.alive())
        _input->clear();
}

QCoro::Task<void> MiniChat::submit()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    const QString text = _input->text();
    if (_reminders) {
        const bool handled = co_await _reminders->command(text);
        // Has to come before any member is used again, as the card may have gone during the wait.
        if (!alive.alive())
            co_return;
        if (handled) {
            _input->clear();
            co_return;
        }
    }
    // Reached when the reminder centre is absent or declines the text. Blank text, or a catalogue
    // without this gesture, sends nothing and leaves the input as it is.
    const std::optional<Gesture> wave = _state.catalogue().gesture(QStringLiteral("wave"));
    if (wave && !text.trimmed().isEmpty())
        co_await send(*wave);
}

bool MiniChat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _chipScroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar *bar = _chipScroll->horizontalScrollBar();
        // A vertical wheel moves the row sideways when there is no horizontal delta. One usual
        // notch down reports -120, so the value rises by 60; the scroll bar clamps it at both
        // ends.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MiniChat::showEvent(QShowEvent *)
{
    _chipRow->adjustSize();
    // Waits for the next turn of the event loop, when the show event has been handled. With the
    // card as context, the call is dropped if the card is destroyed first.
    QTimer::singleShot(0, this, [this] { _input->setFocus(); });
}

void MiniChat::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, t.radius.card, t.radius.card);
    painter.fillPath(shape, t.card());
    // The header's light tint, inside the rounded shape.
    painter.save();
    painter.setClipPath(shape);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a header at y 1 with
    // height 40 ends at 40, and the tint covers 41 rows. Without a first layout item, 44 is used.
    const int headerHeight = layout() && layout()->itemAt(0) ? layout()->itemAt(0)->geometry().bottom() + 1 : 44;
    painter.fillRect(QRectF(0, 0, width(), headerHeight), t.highlight());
    painter.restore();
    // The outline is drawn after the clip is lifted, so it lies over the tint and keeps its full
    // width.
    painter.setPen(QPen(t.divider(), 1));
    painter.drawPath(shape);
}

} // namespace zq
