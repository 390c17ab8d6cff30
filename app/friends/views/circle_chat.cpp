/*
 * Shows one circle's conversation and sends gestures to it. The constructor builds the fixed
 * widgets once; what depends on the central state is filled in by _refresh, at the end of
 * construction and again on each AppState::changed. _refresh first takes the newest copy of the
 * circle from the snapshot, then brings the header, menu, bubbles, status bar and chips in line
 * with it. Clicks start coroutines that call the state and wait; none of them edits the bubbles,
 * which follow the state on the next _refresh. A coroutine that needs this widget after a wait
 * checks its lifetime token first.
 */
#include "app/friends/views/circle_chat.h"

#include "app/chats/views/picker_tile.h"
#include "app/friends/circle_summary.h"
#include "app/friends/views/circle_bubble.h"
#include "app/friends/views/circle_editor.h"
#include "app/friends/views/person_badge.h"
#include "app/state/app_state.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/menu.h"
#include "app/ui/theme.h"
#include "zq_core/text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zq {

namespace {

constexpr int kExit = 1;
// About this high, rounded down to whole rows of chips.
constexpr int kGestureArea = 150;
constexpr int kGestureMargin = 14;
constexpr int kChipGap = 8;
// The panel's resize grip sits in the window's bottom-right corner: the scrolling area ends above it.
constexpr int kCornerClear = 22;

} // namespace

// The circle is a private copy that _refresh replaces, so the chat can go on showing it when the
// snapshot no longer has it.
CircleChat::CircleChat(AppState &state, FriendCircle circle, QWidget *parent)
    : QWidget(parent), _state(state), _circle(std::move(circle))
{
    const Theme &t = theme();
    setAccessibleName(tr("Circle chat"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 14, 14);
    header->setSpacing(t.space.medium);
    header->addWidget(PersonBadge::group(40, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _name = new ElidedLabel(this);
    _name->setTextFormat(Qt::PlainText);
    QFont title = t.font(TextStyle::title);
    title.setBold(true);
    _name->setFont(title);
    _name->setAccessibleName(tr("Circle name"));
    titles->addWidget(_name);
    _members = new ElidedLabel(this);
    _members->setTextFormat(Qt::PlainText);
    _members->setFont(t.font(TextStyle::small));
    QPalette grey = _members->palette();
    grey.setColor(QPalette::WindowText, t.softInk());
    _members->setPalette(grey);
    _members->setAccessibleName(tr("Members"));
    titles->addWidget(_members);
    header->addLayout(titles, 1);
    _more = new Button(Button::Kind::text, QStringLiteral("⋯"), this);
    _more->setAccessibleName(tr("More"));
    _more->setToolTip(tr("More"));
    header->addWidget(_more);
    column->addLayout(header);
    column->addWidget(divider(this));

    _menu = new Menu(this);
    // The button's lower left corner in screen coordinates, so the menu opens right under it.
    connect(_more, &QAbstractButton::clicked, this,
            [this] { _menu->popup(_more->mapToGlobal(QPoint(0, _more->height()))); });

    // The hint and the scrolling list share this space with equal stretch; _rebuildConversation
    // shows exactly one of them.
    auto *conversation = new QWidget(this);
    auto *conversationColumn = new QVBoxLayout(conversation);
    conversationColumn->setContentsMargins(0, 0, 0, 0);
    _empty = plainLabel(tr("Nothing here yet. Say hello to everyone."), TextStyle::body, t.softInk(), conversation);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    conversationColumn->addWidget(_empty, 1);
    _scroll = new QScrollArea(conversation);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    _bubbles = new QWidget;
    _bubbles->setAutoFillBackground(false);
    _bubbleRows = new QVBoxLayout(_bubbles);
    _bubbleRows->setContentsMargins(20, 20, 20, 20);
    _bubbleRows->setSpacing(8);
    _scroll->setWidget(_bubbles);
    _bubbles->setAutoFillBackground(false); // setWidget turned it on
    conversationColumn->addWidget(_scroll, 1);
    // Anchored at the bottom: the newest moment stays in sight as the list grows.
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { _scroll->verticalScrollBar()->setValue(maximum); });
    column->addWidget(conversation, 1);

    _bar = plainLabel(QString(), TextStyle::small, t.ink(), this);
    _bar->setWordWrap(true);
    // The bar's colour is the Window role of its palette, which _refresh sets; without the fill
    // that colour would not be painted.
    _bar->setAutoFillBackground(true);
    _bar->setContentsMargins(20, 8, 20, 8);
    _bar->setAccessibleName(tr("Status"));
    column->addWidget(_bar);
    column->addWidget(divider(this));

    TextField::Options words;
    words.compact = true;
    words.showLabel = false;
    _words = new TextField(tr("Add your own words (optional)"), words, this);
    auto *wordsRow = new QHBoxLayout;
    wordsRow->setContentsMargins(14, 10, 14, 0);
    wordsRow->addWidget(_words);
    column->addLayout(wordsRow);
    connect(_words, &TextField::edited, this, [this](const QString &text) {
        // Counted in graphemes, so an emoji built from several code points counts once and is not
        // cut in the middle.
        if (graphemeCount(text) > kMaxWords)
            _words->setText(graphemeCut(text, kMaxWords));
    });

    auto *gestures = new QScrollArea(this);
    gestures->setObjectName(QStringLiteral("circleGestures"));
    gestures->setFrameShape(QFrame::NoFrame);
    gestures->setWidgetResizable(true);
    gestures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gestures->viewport()->setAutoFillBackground(false);
    auto *gestureArea = new QWidget;
    gestureArea->setAutoFillBackground(false);
    auto *gestureColumn = new QVBoxLayout(gestureArea);
    // A gap above the first row and below the last, so the area scrolls by whole rows from end
    // to end; the rest of the margin lies above the area.
    gestureColumn->setContentsMargins(kGestureMargin, kChipGap, kGestureMargin, kChipGap);
    _chips = new QWidget(gestureArea);
    auto *chipLines = new FlowLayout(kChipGap, kChipGap, _chips);
    for (const Gesture &gesture : _state.circleGestures()) {
        // The friend chat's greeting tile, so a greeting looks the same wherever it is sent from.
        auto *chip = new PickerTile(gesture.title, theme().ink(), false, QString(), _chips);
        // Each handler holds its own copy of the id, since the loop's reference does not outlive
        // the loop.
        const QString id = gesture.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { _send(id); });
        chipLines->addWidget(chip);
        _chipButtons.append(chip);
    }
    gestureColumn->addWidget(_chips);
    gestureColumn->addStretch(1);
    gestures->setWidget(gestureArea);
    // Whole rows in sight: the area ends where a row would begin, and scrolls a row at a time.
    const int pitch = (_chipButtons.isEmpty() ? 0 : _chipButtons.first()->sizeHint().height()) + kChipGap;
    // With tiles 36 high the pitch is 44: (150 - 14) / 44 gives 3 rows, and the area is 8 + 3 * 44
    // = 140 high, just where a fourth row would begin. At least one row is kept even if a tile is
    // taller than the area.
    const int rows = pitch > 0 ? std::max(1, (kGestureArea - kGestureMargin) / pitch) : 1;
    gestures->setFixedHeight(kChipGap + rows * pitch);
    gestures->verticalScrollBar()->setSingleStep(std::max(1, pitch));
    auto *gestureRow = new QVBoxLayout;
    // The 6 left here and the 8 inside the scrolling area together make the full margin of 14
    // above the first row.
    gestureRow->setContentsMargins(0, kGestureMargin - kChipGap, 0, kCornerClear);
    gestureRow->addWidget(gestures);
    column->addLayout(gestureRow);

    connect(&_state, &AppState::changed, this, &CircleChat::_refresh);
    // Last, because it writes to the labels, the menu, the bubble column and the chips, which must
    // all exist by now.
    _refresh();
}

// Ends the lifetime before any member is destroyed, so a coroutine that is still waiting finds its
// token dead and leaves the widget alone.
CircleChat::~CircleChat()
{
    _lifetime.end();
}

// Safe to repeat at any time: each part is set from the state as it is now, whatever was shown
// before.
void CircleChat::_refresh()
{
    const Theme &t = theme();
    // Without a snapshot, or when the circle is not in it, the last known copy stays. Ids are
    // matched without regard to case.
    if (_state.snapshot()) {
        for (const FriendCircle &circle : _state.snapshot()->circles) {
            if (circle.id().compare(_circle.id(), Qt::CaseInsensitive) == 0)
                _circle = circle;
        }
    }
    // The fields are declared as QLabel, but the constructor makes both as ElidedLabel, so the
    // cast holds; it must be changed along with the type made there.
    static_cast<ElidedLabel *>(_name)->setFullText(CircleSummary::name(_circle));
    static_cast<ElidedLabel *>(_members)->setFullText(CircleSummary::membersLine(_state, _circle));
    _rebuildMenu();
    _rebuildConversation();

    QPalette bar = _bar->palette();
    // An error wins over a notice. With neither, text and colours stay as they were, which does
    // not show because the bar is hidden below.
    if (_state.error()) {
        _bar->setText(*_state.error());
        bar.setColor(QPalette::Window, t.highlight());
        bar.setColor(QPalette::WindowText, t.danger());
    } else if (const std::optional<QString> notice = _state.noticeInCircleChat(_circle.id())) {
        _bar->setText(*notice);
        bar.setColor(QPalette::Window, t.selected());
        bar.setColor(QPalette::WindowText, t.ink());
    }
    _bar->setPalette(bar);
    _bar->setVisible(_state.error() || _state.noticeInCircleChat(_circle.id()));
    // Chips are off while the state is busy, so a second click cannot start another send in the
    // meantime.
    for (PickerTile *chip : std::as_const(_chipButtons))
        chip->setEnabled(!_state.busy());
}

// Made afresh on every refresh because the entries depend on who owns the circle, and that can
// change with a snapshot.
void CircleChat::_rebuildMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so handlers
    // do not pile up.
    _menu->clear();
    if (_circle.isOwner())
        connect(_menu->addAction(tr("Edit circle")), &QAction::triggered, this, [this] { _edit(); });
    connect(_menu->addAction(tr("Exit circle")), &QAction::triggered, this, [this] { _exit(); });
}

// Compares the wanted bubbles with the ones on screen and, if anything differs, makes the whole
// list again instead of patching it.
void CircleChat::_rebuildConversation()
{
    const QList<CircleSummary::Bubble> bubbles = CircleSummary::bubbles(_state, _circle);
    _empty->setVisible(bubbles.isEmpty());
    _scroll->setVisible(!bubbles.isEmpty());
    // The list changes only with the conversation; a notice alone leaves it as it is.
    const QList<CircleBubble *> shown = _bubbles->findChildren<CircleBubble *>(Qt::FindDirectChildrenOnly);
    // Compared by position: direct children come back in the order they were made, which is the
    // order of the bubbles. Different lengths settle it before any index is used, so shown[i]
    // stays in range.
    bool same = shown.size() == bubbles.size();
    for (int i = 0; same && i < bubbles.size(); ++i) {
        same = shown[i]->mine() == bubbles[i].mine && shown[i]->who() == bubbles[i].who &&
               shown[i]->text() == bubbles[i].text;
    }
    if (same)
        return;
    // Deleted at once and not later, or the next findChildren could still count the old bubbles.
    // This must be done apart from the rows, since deleting a layout does not delete the widgets
    // in it.
    for (CircleBubble *old : shown)
        delete old;
    // What is left are the row layouts and the stretch; takeAt gives up ownership of each, so they
    // are deleted here.
    while (QLayoutItem *item = _bubbleRows->takeAt(0))
        delete item;
    // The stretch above the first row pushes a short conversation down to the bottom of the area.
    _bubbleRows->addStretch(1);
    for (const CircleSummary::Bubble &bubble : bubbles) {
        auto *widget = new CircleBubble(bubble.mine, bubble.who, bubble.text, _bubbles);
        // A row, not an aligned item: the column then asks each bubble its height for the width
        // it really gets, so a wrapped text keeps every line.
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The stretch takes the free side: on the left for the user's own bubble, which then sits
        // at the right, and on the right for the others.
        if (bubble.mine)
            row->addStretch(1);
        row->addWidget(widget);
        if (!bubble.mine)
            row->addStretch(1);
        _bubbleRows->addLayout(row);
    }
}

// Takes the id by value, because the coroutine can outlast the click that started it. An id the
// catalogue does not know ends it with nothing sent.
QCoro::Task<void> CircleChat::_send(QString gestureId)
{
    const std::optional<Gesture> gesture = _state.catalogue().gesture(gestureId);
    if (!gesture)
        co_return;
    // Taken before the wait and kept in the coroutine's own frame, so it can be asked even when
    // the widget is gone.
    const LifetimeGuard::Token alive = _lifetime.token();
    const bool sent = co_await _state.sendToCircle(_circle, *gesture, _words->text());
    // The words are cleared only after a successful send; after a failure they stay for another
    // try. The token comes first because _words belongs to the widget.
    if (alive.alive() && sent)
        _words->clear();
}

QCoro::Task<void> CircleChat::_edit()
{
    // The editor gets its own copy of the circle, so a refresh during editing does not change it.
    // Nothing here is touched after the wait, so no token is needed.
    co_await showCircleEditor(this, _state, _circle);
}

// Asks first and leaves only on the sheet's own exit code; staying ends the coroutine with the
// circle untouched.
QCoro::Task<void> CircleChat::_exit()
{
    auto *sheet = new Sheet(this, tr("Exit this circle?"));
    sheet->addText(tr("Your friends can keep chatting. If you created it, another member becomes the owner."));
    sheet->addAction(Button::Kind::text, tr("Stay"), Sheet::cancelled);
    sheet->addAction(Button::Kind::filled, tr("Exit circle"), kExit);
    sheet->open();
    const LifetimeGuard::Token alive = _lifetime.token();
    const int answer = co_await sheet->answer();
    // Checked before _circle and _state are read below, since the chat may have been closed while
    // the sheet was open.
    if (!alive.alive() || answer != kExit)
        co_return;
    co_await _state.leaveCircle(_circle);
}

} // namespace zq
