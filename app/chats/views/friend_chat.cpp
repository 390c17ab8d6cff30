/*
 * Shows the chat with one friend: header, gesture stage, conversation, message strips, text box
 * and the tiles that send. setFriend() stores the friend and runs _refresh(), which reads the app
 * state afresh and hands it to the child views, then fits the header and the heights to the pane.
 * User actions go the other way, to the state or a service, and the preview and planned-time
 * choices kept here decide what tapping a spark does. Sending and picking are coroutines, so the
 * pane may be gone when they resume; each checks a QPointer to itself before touching members
 * again.
 */
#include "app/chats/views/friend_chat.h"

#include "app/avatars/avatar_source.h"
#include "app/avatars/views/avatar_image.h"
#include "app/chats/bubble_lines.h"
#include "app/chats/chat_text.h"
#include "app/chats/views/chat_chip.h"
#include "app/chats/views/conversation_view.h"
#include "app/chats/views/picker_tile.h"
#include "app/chats/views/tile_grid.h"
#include "app/chats/views/time_pickers.h"
#include "app/encryption/e2ee.h"
#include "app/encryption/views/chat_lock.h"
#include "app/friends/views/friend_actions.h"
#include "app/services/reminder_center.h"
#include "app/services/scheduled_sends.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/toggle_switch.h"
#include "app/ui/icons.h"
#include "app/ui/controls/menu.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/theme.h"
#include "app/watch/views/watch_together_button.h"
#include "zq_core/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zq {

namespace {

// The gesture that carries typed words and sparks, which have no greeting of their own; without it
// in the catalogue neither is sent.
const QString kWave = QStringLiteral("wave");
constexpr int kPickerHeight = 190;
// Below these the stage hides and the pickers stop shrinking: the characters stand whole, two
// rows of tiles show, and a few lines of the conversation stay in sight.
constexpr int kStageLowest = 150;
constexpr int kPickerLowest = 96;
constexpr int kConversationMin = 110;
constexpr int kStripLimit = 240; // user-perceived characters of a strip's text

// A tab of the picker row: its label, and a mark under it while selected.
class PickerTab : public QAbstractButton {
public:
    PickerTab(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        AccessibleRoles::markAsTab(this);
        setCursor(Qt::PointingHandCursor);
        setFont(theme().font(TextStyle::label));
    }

    void setMarkColour(const QColor &colour)
    {
        _mark = colour;
        update();
    }
    const QColor &markColour() const { return _mark; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Measured in the tab's regular weight; the 24 spare pixels also leave room for the wider
        // semi-bold text painted while it is checked.
        return QSize(metrics.horizontalAdvance(text()) + 24, metrics.height() + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont f = font();
        f.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(f);
        painter.setPen(isChecked() ? theme().ink() : theme().softInk());
        // The text keeps 4 pixels clear at the bottom, where the mark is drawn.
        painter.drawText(rect().adjusted(0, 0, 0, -4), Qt::AlignCenter, text());
        if (isChecked())
            painter.fillRect(QRectF(8, height() - 3, width() - 16, 2.5), _mark);
    }

private:
    QColor _mark = theme().accent();
};

// Makes a message label that starts hidden. Plain text keeps markup in a message from being
// interpreted, and the ignored horizontal size hint makes a long message wrap instead of widening
// the pane.
QLabel *strip(QWidget *parent, const QColor &fill, const QColor &ink, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAccessibleName(name);
    label->setMargin(10);
    label->setAutoFillBackground(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    label->setFont(theme().font(TextStyle::small));
    label->hide();
    return label;
}

QScrollArea *scroller(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches the content's background filling on, so it has to be
    // switched off after that call, not before.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

// Builds the widgets from top to bottom, still without a friend; setFriend() fills them.
// _fitHeights() later walks this same column and counts each shown widget other than the stage,
// the conversation and the pickers as fixed height, so a new row added here is taken into account
// there.
FriendChat::FriendChat(Services services, QWidget *parent) : QWidget(parent), _services(services)
{
    const Theme &t = theme();
    setAccessibleName(QStringLiteral("Friend chat"));
    // The pane scrolls as a whole only once the stage and the pickers have given way.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _body = new QWidget;
    _scroll = scroller(_body, this);
    _scroll->setObjectName(QStringLiteral("chatPane"));
    outer->addWidget(_scroll);
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addWidget(divider(this));
    _stage = new GestureStage(services.motion, 5, this);
    column->addWidget(_stage);

    _talk = new QStackedWidget(this);
    auto *empty = new QLabel(QStringLiteral("Nothing sent yet. Say hello below."), _talk);
    empty->setAlignment(Qt::AlignCenter);
    empty->setObjectName(QStringLiteral("emptyConversation"));
    QPalette soft = empty->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    empty->setPalette(soft);
    _conversation = new ConversationView(_talk);
    _talk->addWidget(empty);
    _talk->addWidget(_conversation);
    // The only stretching row: the conversation takes whatever height the others leave.
    column->addWidget(_talk, 1);

    QColor lilac = t.palette.lilac;
    lilac.setAlphaF(0.6);
    _error = strip(this, t.palette.blush, t.danger(), QStringLiteral("Error"));
    _notice = strip(this, lilac, t.ink(), QStringLiteral("Notice"));
    column->addWidget(_error);
    column->addWidget(_notice);
    _plannedStrip = new QWidget(this);
    _plannedStrip->setObjectName(QStringLiteral("plannedStrip"));
    // This row layout stays for the life of the strip; _refreshPlanned() empties and refills it
    // and relies on its being a QHBoxLayout.
    _plannedStrip->setLayout(new QHBoxLayout);
    _plannedStrip->layout()->setContentsMargins(12, 6, 12, 6);
    _plannedStrip->hide();
    column->addWidget(_plannedStrip);
    column->addWidget(divider(this));

    _box = new QLineEdit(this);
    _box->setPlaceholderText(QStringLiteral("Add your own words, or /reminder in 10 min …"));
    _box->setAccessibleName(QStringLiteral("Your words"));
    _box->setFrame(false);
    _box->setFont(t.font(TextStyle::body));
    _box->setTextMargins(16, 10, 16, 10);
    connect(_box, &QLineEdit::textChanged, this, &FriendChat::_limitText);
    connect(_box, &QLineEdit::returnPressed, this, [this] { submit(_box->text()); });
    column->addWidget(_box);
    column->addWidget(_buildTabs());

    _pickers = new QStackedWidget(this);
    _pickers->setFixedHeight(kPickerHeight);
    _talk->setMinimumHeight(kConversationMin);
    _greetings = new TileGrid;
    _sparks = new TileGrid;
    // Pages are added in the order of the tabs, greetings at 0 and sparks at 1, because setTab()
    // uses one index for both.
    for (TileGrid *grid : {_greetings, _sparks}) {
        auto *page = new QWidget;
        auto *pad = new QVBoxLayout(page);
        pad->setContentsMargins(16, 8, 16, 12);
        pad->addWidget(grid);
        pad->addStretch(1);
        _pickers->addWidget(scroller(page, _pickers));
    }
    column->addWidget(_pickers);

    if (_services.scheduledSends)
        connect(_services.scheduledSends, &ScheduledSends::changed, this, &FriendChat::_refreshPlanned);
    // Unlocked at last: sealed moments that showed locked can be read now.
    if (_services.e2ee)
        connect(_services.e2ee, &E2ee::changed, this, [this] {
            // Before the first setFriend() there is no id and nothing to refresh.
            if (!AvatarSource::idOf(_friend).isEmpty())
                _refresh();
        });
}

FriendChat::~FriendChat() = default;

void FriendChat::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fitHeader();
    _fitHeights();
}

void FriendChat::_fitHeader()
{
    // A short name stays readable: on a narrow pane the switch's words give way (the switch
    // keeps its name and tooltip).
    constexpr int kNameRoom = 120;
    const QMargins margins = _headerRow->contentsMargins();
    int used = margins.left() + margins.right();
    for (int i = 0; i < _headerRow->count(); ++i) {
        QLayoutItem *item = _headerRow->itemAt(i);
        // The nested layout holds the name and status, whose room is what is being worked out, and
        // hidden widgets take none. The partner label counts even while hidden: leaving it out
        // would free the very room that shows it again, and it would flip at each call.
        if (item->layout() || (item->isEmpty() && item->widget() != _partnerLabel))
            continue;
        // A layout item reports a zero size for a hidden widget, so the label is asked directly.
        const int wide = item->widget() == _partnerLabel ? _partnerLabel->sizeHint().width() : item->sizeHint().width();
        used += wide + _headerRow->spacing();
    }
    // On a pane of 500 with 390 used, 110 pixels remain for the name and the label hides; with 380
    // used it shows.
    _partnerLabel->setVisible(width() - used >= kNameRoom);
}

// Shares the pane's height between the stage, the pickers and the conversation. It must run again
// whenever a strip appears, vanishes or changes its text, as well as on a resize.
void FriendChat::_fitHeights()
{
    // What always keeps its own height: the header, dividers, strips, text box and tabs.
    const int room = height();
    int rest = 0;
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    for (int i = 0; i < column->count(); ++i) {
        QWidget *widget = column->itemAt(i)->widget();
        // isHidden() tells whether the widget itself was hidden; isVisible() would also be false
        // for each row while the pane is not on screen, and the sum would come out as 0.
        if (!widget || widget == _stage || widget == _talk || widget == _pickers || widget->isHidden())
            continue;
        const int width = std::max(1, this->width());
        // Wrapped strips grow taller as the pane gets narrower, so their height is asked for at
        // the current width.
        rest += widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    }
    const int spare = room - rest - kConversationMin;
    // The stage gives way first, then the pickers; then the pane scrolls.
    int stage = std::clamp(spare - kPickerHeight, 0, int(GestureStage::kHeight));
    // Rather than a squeezed stage there is none, and its share goes to the conversation and the
    // pickers.
    if (stage < kStageLowest)
        stage = 0;
    // With 320 to spare the stage would get 130, so it hides and the pickers keep 190. With 150 to
    // spare the pickers shrink to 150.
    const int pickers = std::clamp(spare - stage, kPickerLowest, kPickerHeight);
    _stage->setVisible(stage > 0);
    if (stage > 0)
        _stage->setFixedHeight(stage);
    _pickers->setFixedHeight(pickers);
    // Once this minimum exceeds the pane's height, the scroll area starts to scroll. With only 60
    // to spare the pickers still take 96, so the body is 36 pixels taller than the pane.
    _body->setMinimumHeight(rest + kConversationMin + stage + pickers);
}

Clock &FriendChat::_clock() const
{
    return _services.motion.clock;
}

// Builds the header row and keeps the parts that change as members. _fitHeader() measures this row
// item by item, and setFriend() inserts the lock into it.
QWidget *FriendChat::_buildHeader()
{
    const Theme &t = theme();
    auto *header = new QWidget(this);
    _headerRow = new QHBoxLayout(header);
    _headerRow->setContentsMargins(16, 10, 16, 10);
    _headerRow->setSpacing(12);
    _picture = new AvatarImage(Profile(), 46, header);
    _headerRow->addWidget(_picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _name = new ElidedLabel(header);
    _name->setFont(t.font(TextStyle::bodyLarge));
    QFont bold = _name->font();
    bold.setBold(true);
    _name->setFont(bold);
    // The name asks for no width of its own, so a long one is shortened instead of pushing the
    // buttons out.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _name->setAccessibleName(QStringLiteral("Friend name"));
    _status = new ElidedLabel(header);
    _status->setFont(t.font(TextStyle::small));
    QPalette soft = _status->palette();
    soft.setColor(QPalette::WindowText, t.softInk());
    _status->setPalette(soft);
    texts->addWidget(_name);
    texts->addWidget(_status);
    _headerRow->addLayout(texts, 1);
    auto *partnerLabel = _partnerLabel = new QLabel(QStringLiteral("♡ Partner"), header);
    QPalette red = partnerLabel->palette();
    red.setColor(QPalette::WindowText, t.danger());
    partnerLabel->setPalette(red);
    partnerLabel->setFont(t.font(TextStyle::label));
    _couch = new WatchTogetherButton(_services.watchCenter, header);
    _headerRow->addWidget(_couch);
    _headerRow->addWidget(partnerLabel);
    _partner = new ToggleSwitch(QStringLiteral("Partner"), false, [this](bool value) {
        // `_friend` is read when the switch is used, so the same switch serves whichever friend is
        // shown.
        _services.state.setPartner(_friend, value);
    }, header);
    _partner->setOnColour(t.danger());
    _headerRow->addWidget(_partner);
    _pin = new QToolButton(header);
    _pin->setAutoRaise(true);
    _pin->setCursor(Qt::PointingHandCursor);
    _pin->setIconSize(QSize(20, 20));
    connect(_pin, &QToolButton::clicked, this, [this] { _services.state.togglePin(_friend); });
    _headerRow->addWidget(_pin);
    _more = new QToolButton(header);
    _more->setAutoRaise(true);
    _more->setCursor(Qt::PointingHandCursor);
    _more->setIcon(Icons::icon(Icon::dots, t.softInk(), 20));
    _more->setIconSize(QSize(20, 20));
    _more->setToolTip(QStringLiteral("More"));
    _more->setAccessibleName(QStringLiteral("More"));
    connect(_more, &QToolButton::clicked, this, [this] {
        moreMenu()->popup(_more->mapToGlobal(QPoint(0, _more->height())));
    });
    _headerRow->addWidget(_more);
    return header;
}

QWidget *FriendChat::_buildTabs()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 16, 0);
    layout->setSpacing(8);
    for (const QString &label : {QStringLiteral("Greetings"), QStringLiteral("Sparks")}) {
        auto *tab = new PickerTab(label, row);
        // Taken before the tab is appended, so it equals the tab's position in the list and its
        // page in the pickers.
        const int index = int(_tabButtons.size());
        connect(tab, &QAbstractButton::clicked, this, [this, index] { setTab(index); });
        _tabButtons.append(tab);
        layout->addWidget(tab);
    }
    layout->addStretch(1);
    _sendLater = new ChatChip(QStringLiteral("Send later"), Icon::clock, row);
    connect(_sendLater, &QAbstractButton::clicked, this, [this] { pickTime(); });
    layout->addWidget(_sendLater);
    _previewChip = new ChatChip(QStringLiteral("Preview"), Icon::eye, row);
    connect(_previewChip, &QAbstractButton::clicked, this, [this] { setPreview(!_preview); });
    layout->addWidget(_previewChip);
    // A stacked widget opens on its first page, so the first tab starts out checked to match.
    _tabButtons[0]->setChecked(true);
    return row;
}

QString FriendChat::typed() const
{
    return _box->text();
}

void FriendChat::setPreview(bool preview)
{
    _preview = preview;
    _refreshChips();
}

// Only remembers the time and shows it on the chip; a plan is made when a spark is tapped.
void FriendChat::setPlanned(std::optional<QDateTime> planned)
{
    _planned = std::move(planned);
    _refreshChips();
}

void FriendChat::setTab(int tab)
{
    _tab = std::clamp(tab, 0, 1);
    // A click toggles a checkable button by itself, so clicking the selected tab would uncheck it.
    // Setting each tab from the index puts that right.
    for (int i = 0; i < _tabButtons.size(); ++i)
        _tabButtons[i]->setChecked(i == _tab);
    _pickers->setCurrentIndex(_tab);
}

void FriendChat::_limitText()
{
    const QString text = _box->text();
    // This also ends the recursion: setText() below emits textChanged and comes back here with a
    // text that fits.
    if (graphemeCount(text) <= ChatText::kMaxMomentText)
        return;
    // setText() moves the cursor to the end. It goes back to its old place, or to the end of the
    // cut text if that place is gone.
    const int cursor = _box->cursorPosition();
    const QString cut = graphemeCut(text, ChatText::kMaxMomentText);
    _box->setText(cut);
    _box->setCursorPosition(std::min(cursor, int(cut.size())));
}

// Each call makes a new menu for the current friend, which deletes itself when it closes.
QMenu *FriendChat::moreMenu()
{
    auto *menu = new Menu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addFriendActions(menu, this, _services.state, _friend);
    return menu;
}

void FriendChat::setFriend(const Profile &friendProfile, bool reduceMotion)
{
    // Compared before `_friend` is overwritten. The same friend with fresh profile data keeps the
    // existing lock; only another id replaces it.
    const bool another = AvatarSource::idOf(friendProfile).compare(AvatarSource::idOf(_friend), Qt::CaseInsensitive) != 0;
    _friend = friendProfile;
    _reduceMotion = reduceMotion;
    _couch->setFriend(friendProfile);
    if (another) {
        // The lock is built for one friend's id, so it cannot be reused for the next. Deleting it
        // also takes it out of the header row.
        delete _lock;
        _lock = nullptr;
        if (_services.e2ee) {
            _lock = new ChatLock(_services.e2ee, AvatarSource::idOf(_friend), ChatText::name(_services.state.displayName(_friend)),
                                 this);
            // Placed just before the More button, wherever that stands in the row.
            _headerRow->insertWidget(_headerRow->indexOf(_more), _lock);
        }
    }
    _refresh();
}

// Brings each part in line with the app state. Fitting comes last, because the steps before it can
// show or hide header items and strips and so change the room that is left.
void FriendChat::_refresh()
{
    AppState &state = _services.state;
    _refreshHeader();
    const QList<Moment> moments = state.conversation(_friend);
    const Profile me = state.snapshot() ? state.snapshot()->profile : Profile();
    _stage->setValues(GestureStage::Values{
        .friendProfile = _friend,
        .me = me,
        .latest = moments.isEmpty() ? std::nullopt : std::optional<Moment>(moments.last()),
        .catalogue = &state.catalogue(),
        .reduceMotion = _reduceMotion,
    });
    const QDate today = _clock().localNow().date();
    QList<BubbleLines> bubbles;
    bubbles.reserve(moments.size());
    for (const Moment &moment : moments)
        bubbles.append(BubbleLines::of(moment, AvatarSource::idOf(me), state.catalogue(), today));
    // Unchanged bubbles are not set again, which spares a new layout. The time text is compared
    // too: after midnight "5:05 pm" becomes "3/3 5:05 pm", and the bubbles are replaced though the
    // moments are the same.
    const bool same = bubbles.size() == _conversation->bubbles().size() &&
                      std::equal(bubbles.begin(), bubbles.end(), _conversation->bubbles().begin(),
                                 [](const BubbleLines &a, const BubbleLines &b) {
                                     return a.own == b.own && a.partner == b.partner && a.text == b.text &&
                                            a.spark == b.spark && a.time == b.time;
                                 });
    if (!same)
        _conversation->setBubbles(std::move(bubbles));
    _talk->setCurrentIndex(moments.isEmpty() ? 0 : 1);
    _refreshStrips();
    _refreshPlanned();
    _refreshTiles();
    _refreshChips();
    _fitHeader();
    _fitHeights();
}

void FriendChat::_refreshHeader()
{
    AppState &state = _services.state;
    _picture->setProfile(_friend);
    const QString name = ChatText::name(state.displayName(_friend));
    _name->setFullText(name);
    _name->setToolTip(name.toHtmlEscaped());
    // Read from the profile's JSON; a missing or non-boolean value counts as offline.
    const bool online = _friend.toJson().value(QStringLiteral("online")).toBool(false);
    _status->setFullText(online ? QStringLiteral("Online")
                                : QStringLiteral("Offline · resting until they open Vimbo Zorli"));
    _partner->setValue(state.isPartner(_friend));
    // Before the first snapshot the friend shows as unpinned.
    const bool pinned = state.snapshot() && state.snapshot()->preference(AvatarSource::idOf(_friend)).pinned;
    _pin->setIcon(Icons::icon(pinned ? Icon::pinFilled : Icon::pin, theme().accent(), 20));
    _pin->setToolTip(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    _pin->setAccessibleName(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
}

void FriendChat::_refreshStrips()
{
    const AppState &state = _services.state;
    _error->setVisible(state.error().has_value());
    if (state.error())
        _error->setText(graphemeCut(*state.error(), kStripLimit));
    const std::optional<QString> notice = state.noticeInFriendChat(_friend.id());
    _notice->setVisible(notice.has_value());
    if (notice)
        _notice->setText(graphemeCut(*notice, kStripLimit));
}

// Rebuilds the strip from scratch with one of three results: the plans for this friend, else the
// service's notice, else a hidden strip. A notice therefore waits while this friend still has
// plans. Both _refresh() and the service's change signal call this, so each path that ends with a
// service fits the heights itself.
void FriendChat::_refreshPlanned()
{
    auto *row = static_cast<QHBoxLayout *>(_plannedStrip->layout());
    // takeAt() hands over the layout item, which is deleted here, but not its widget. The widget
    // is hidden at once and deleted later, as one of its own signals may still be running.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    ScheduledSends *plans = _services.scheduledSends;
    if (!plans) {
        _plannedStrip->hide();
        return;
    }
    const Theme &t = theme();
    const QList<ScheduledSend> mine = plans->forFriend(AvatarSource::idOf(_friend));
    if (!mine.isEmpty()) {
        auto *label = new QLabel(QStringLiteral("Planned:"), _plannedStrip);
        QFont bold = t.font(TextStyle::small);
        bold.setBold(true);
        label->setFont(bold);
        row->addWidget(label);
        for (const ScheduledSend &plan : mine) {
            // A plan whose spark is no longer in the catalogue is still listed, under the plain
            // word "Spark".
            const std::optional<Spark> spark = _services.state.catalogue().spark(plan.spark);
            auto *chip = new ChatChip((spark ? spark->title : QStringLiteral("Spark")) + QStringLiteral(" · ") +
                                          ChatText::when(plan.at.toLocalTime()),
                                      std::nullopt, _plannedStrip);
            chip->setObjectName(QStringLiteral("plannedChip"));
            // The id and a guarded pointer are copied, so the delayed call needs neither the chip
            // nor this list of plans.
            const QString id = plan.id;
            QPointer<ScheduledSends> target = plans;
            // Queued: removing the plan rebuilds this strip, chip and mark included.
            chip->setRemovable(QStringLiteral("Do not send"), [target, id] {
                QTimer::singleShot(0, target, [target, id] {
                    if (target)
                        target->remove(id);
                });
            });
            row->addWidget(chip);
        }
        row->addStretch(1);
        _plannedStrip->show();
        _fitHeights();
        return;
    }
    if (plans->notice()) {
        auto *label = new QLabel(graphemeCut(*plans->notice(), kStripLimit), _plannedStrip);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QPalette red = label->palette();
        red.setColor(QPalette::WindowText, t.danger());
        label->setPalette(red);
        row->addWidget(label, 1);
        auto *ok = new Button(Button::Kind::text, QStringLiteral("OK"), _plannedStrip);
        ok->setCompact(true);
        QPointer<ScheduledSends> target = plans;
        // Delayed like the removal of a plan: a change signal rebuilds the strip, and this button
        // with it, which should not happen inside its own click.
        connect(ok, &QAbstractButton::clicked, this, [target] {
            QTimer::singleShot(0, target, [target] {
                if (target)
                    target->clearNotice();
            });
        });
        row->addWidget(ok);
        _plannedStrip->show();
        _fitHeights();
        return;
    }
    _plannedStrip->hide();
    _fitHeights();
}

void FriendChat::_refreshTiles()
{
    AppState &state = _services.state;
    const Theme &t = theme();
    const bool partner = state.isPartner(_friend);
    const bool busy = state.busy();
    // The tiles depend on the friend and the partner tone: id 42 gives "42/partner" or
    // "42/friend". While the key stays the same the tiles are kept, and with them the keyboard
    // focus; only their enabled state is updated below.
    const QString key = AvatarSource::idOf(_friend) + (partner ? QStringLiteral("/partner") : QStringLiteral("/friend"));
    if (key != _tilesFor) {
        _tilesFor = key;
        QList<PickerTile *> greetings;
        for (const Gesture &gesture : state.gesturesFor(_friend)) {
            auto *tile = new PickerTile(gesture.title, gesture.partnerOnly ? t.danger() : t.ink(), gesture.partnerOnly);
            // The gesture is captured by value, since the list it comes from ends with this loop.
            connect(tile, &QAbstractButton::clicked, this, [this, gesture] { sendGreeting(gesture); });
            greetings.append(tile);
        }
        _greetings->setTiles(greetings);
        QList<PickerTile *> sparks;
        for (const Spark &spark : state.catalogue().sparks()) {
            auto *tile = new PickerTile(spark.title, partner ? t.danger() : t.accent(), partner,
                                        spark.special ? QStringLiteral("★") : QString());
            connect(tile, &QAbstractButton::clicked, this, [this, spark] { tapSpark(spark); });
            sparks.append(tile);
        }
        _sparks->setTiles(sparks);
        // The cast holds because _buildTabs() puts nothing but PickerTab objects into this list.
        for (QAbstractButton *tab : std::as_const(_tabButtons))
            static_cast<PickerTab *>(tab)->setMarkColour(partner ? t.danger() : t.accent());
        // New tiles would come last on the Tab walk, after the sidebar: they follow the bar above.
        QList<QWidget *> order{_box};
        for (QAbstractButton *tab : std::as_const(_tabButtons))
            order.append(tab);
        order << _sendLater << _previewChip;
        for (TileGrid *grid : {_greetings, _sparks})
            for (PickerTile *tile : grid->tiles())
                order.append(tile);
        // setTabOrder() links just two widgets, so the chain is built pair by pair: text box,
        // tabs, Send later, Preview, greetings, sparks.
        for (int i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(order[i - 1], order[i]);
    }
    // A tile that waits loses the focus; it gets it back once sending is over.
    QWidget *focused = QApplication::focusWidget();
    const auto isTile = [this](const QWidget *widget) {
        const auto in = [widget](const QList<PickerTile *> &tiles) {
            return std::any_of(tiles.cbegin(), tiles.cend(), [widget](const QWidget *tile) { return tile == widget; });
        };
        return in(_greetings->tiles()) || in(_sparks->tiles());
    };
    // Noted before the loops below disable the tiles, because disabling a focused widget takes its
    // focus away.
    if (busy && focused && isTile(focused))
        _focusAfterBusy = focused;
    for (PickerTile *tile : _greetings->tiles())
        tile->setEnabled(!busy);
    for (PickerTile *tile : _sparks->tiles())
        tile->setEnabled(!busy);
    if (!busy && _focusAfterBusy) {
        // Tiles rebuilt in the meantime are no longer in the grids, and a tile on the other tab is
        // not visible; in both cases the focus stays where it is.
        if (isTile(_focusAfterBusy) && _focusAfterBusy->isVisible())
            _focusAfterBusy->setFocus(Qt::OtherFocusReason);
        _focusAfterBusy = nullptr;
    }
}

// Shows the planned time and the preview choice on their chips. The setters of both values end
// here, so the chips follow without further calls.
void FriendChat::_refreshChips()
{
    if (_planned) {
        _sendLater->setLabel(QStringLiteral("On ") + ChatText::when(*_planned));
        _sendLater->setSelected(true);
        _sendLater->setRemovable(QStringLiteral("Remove the time"), [this] { setPlanned(std::nullopt); });
    } else {
        _sendLater->setLabel(QStringLiteral("Send later"));
        _sendLater->setSelected(false);
        _sendLater->setRemovable({}, nullptr);
    }
    _previewChip->setSelected(_preview);
    // setChecked() has no effect on a button that is not checkable, so this comes first. A click
    // also toggles the button itself, and setting it from `_preview` keeps the two equal.
    _previewChip->setCheckable(true);
    _previewChip->setChecked(_preview);
}

QList<PickerTile *> FriendChat::greetingTiles() const
{
    return _greetings->tiles();
}

QList<PickerTile *> FriendChat::sparkTiles() const
{
    return _sparks->tiles();
}

QList<ChatChip *> FriendChat::plannedChips() const
{
    QList<ChatChip *> shown;
    // Chips dropped by _refreshPlanned() remain children until their delayed deletion; they are
    // hidden already, which tells them apart.
    for (ChatChip *chip : _plannedStrip->findChildren<ChatChip *>(QStringLiteral("plannedChip")))
        if (!chip->isHidden())
            shown.append(chip);
    return shown;
}

QDateTime FriendChat::plannedFrom(const QDate &day, const QTime &time)
{
    // Seconds are dropped, so 17:05:42 becomes 17:05:00 and the plan falls on the minute shown.
    return QDateTime(day, QTime(time.hour(), time.minute(), 0));
}

QCoro::Task<void> FriendChat::sendGreeting(Gesture gesture)
{
    QPointer<FriendChat> alive(this);
    // A copy, as another friend may be shown while the send is under way.
    const Profile target = _friend;
    const bool sent = co_await _services.state.send(target, gesture, _box->text());
    // After a failed send the words stay in the box for another try.
    if (alive && sent)
        _box->clear();
}

// Does one of three things, in this order: previews the spark, plans it for the chosen time, or
// sends it now. Preview wins even when a time is set.
QCoro::Task<void> FriendChat::tapSpark(Spark spark)
{
    QPointer<FriendChat> alive(this);
    AppState &state = _services.state;
    // Taken once at the tap, so typing during a wait does not change what is planned or sent.
    const QString text = _box->text();
    if (_preview) {
        state.preview(spark, state.snapshot() ? state.snapshot()->profile : Profile(), text);
        // Neither plans nor sends, and leaves the words and any chosen time in place.
        co_return;
    }
    if (_planned) {
        // Copied before the wait, because the chosen time can be changed or removed meanwhile and
        // the message below must name the one that was planned.
        const QDateTime at = *_planned;
        // Stands as the answer when there is no scheduling service; otherwise add() replaces it,
        // and an empty result means success.
        std::optional<QString> failure = QStringLiteral("Sign in first.");
        if (_services.scheduledSends)
            failure = co_await _services.scheduledSends->add(_friend, spark.id, text, at);
        if (!alive)
            co_return;
        if (failure) {
            say(this, *failure);
            co_return;
        }
        say(this, spark.title + QStringLiteral(" will be sent on ") + ChatText::when(at) +
                      QStringLiteral(". Keep Vimbo Zorli running then."));
        _box->clear();
        // The time is used up by one plan, so the next spark goes out at once.
        setPlanned(std::nullopt);
        co_return;
    }
    const std::optional<Gesture> wave = state.catalogue().gesture(kWave);
    if (!wave)
        co_return;
    const bool sent = co_await state.send(_friend, *wave, text, spark);
    if (alive && sent)
        _box->clear();
}

// Handles Enter in the text box. The text is offered to the reminders first, and only what they do
// not take is sent as a moment. It is passed by value, so the coroutine keeps its own copy across
// the waits.
QCoro::Task<void> FriendChat::submit(QString text)
{
    QPointer<FriendChat> alive(this);
    if (_services.reminders) {
        const bool took = co_await _services.reminders->command(text);
        if (!alive)
            co_return;
        if (took) {
            _box->clear();
            co_return;
        }
    }
    AppState &state = _services.state;
    const std::optional<Gesture> wave = state.catalogue().gesture(kWave);
    // Checked after the wait above, as a send may have started during it. The box keeps its text
    // in each of these cases.
    if (!wave || text.trimmed().isEmpty() || state.busy())
        co_return;
    const bool sent = co_await state.send(_friend, *wave, text);
    if (alive && sent)
        _box->clear();
}

// Asks for a day, then for a time. Cancelling either picker leaves an earlier planned time as it
// was.
QCoro::Task<void> FriendChat::pickTime()
{
    QPointer<FriendChat> alive(this);
    const QDateTime now = _clock().localNow();
    const QDate today = now.date();
    const QDate selected = _planned ? _planned->date() : today;
    // Days from today up to 365 days ahead are offered, starting at the day planned before, if
    // there is one.
    const std::optional<QDate> day =
        co_await TimePickers::date(this, selected, today, now.addDays(365).date());
    if (!alive || !day)
        co_return;
    // Starts at the time planned before, else one hour from now: at 14:20 the picker opens on
    // 15:20.
    const QTime initial = _planned ? _planned->time() : now.addSecs(3600).time();
    const std::optional<QTime> time = co_await TimePickers::time(this, initial);
    if (!alive || !time)
        co_return;
    setPlanned(plannedFrom(*day, *time));
}

} // namespace zq
