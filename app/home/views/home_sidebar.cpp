/*
 * Builds the sidebar's widgets once and fills them from the app state on request. The constructor
 * lays out the column and lets SidebarPlaces put the social blocks into their places, but the
 * name, the email and the friend rows stay blank until refresh() runs. Clicks go outwards, either
 * to the navigate function or to a call on the state, the avatar store or the device preferences.
 * The section highlight does not move with the click; it follows the section given to the next
 * refresh(). Friend rows are kept between refreshes and refilled by position, so a row stands for
 * a place in the list and not for a person.
 */
#include "app/home/views/home_sidebar.h"

#include "app/avatars/avatar_store.h"
#include "app/avatars/views/avatar_image.h"
#include "app/chats/chat_text.h"
#include "app/friends/views/friend_actions.h"
#include "app/home/home_text.h"
#include "app/home/views/friend_row.h"
#include "app/home/views/nav_button.h"
#include "app/state/app_state.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/icons.h"
#include "app/ui/controls/menu.h"
#include "app/ui/controls/focus_ring.h"
#include "app/ui/theme.h"
#include "zq_core/clock.h"
#include "zq_core/device_prefs.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq {

namespace {

// Plain text format shows the text as written: an email or name with markup characters is not
// rendered as rich text.
QLabel *soft(const QString &text, QWidget *parent, TextStyle style = TextStyle::small)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme().font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme().softInk());
    label->setPalette(palette);
    return label;
}

// These labels are also the keys runMenuEntry() compares with, so the menu and its dispatch have
// to use the same constants.
const QString kChangeAvatar = QStringLiteral("Change my avatar");
const QString kBuiltIn = QStringLiteral("Use a built-in character");
const QString kSignOut = QStringLiteral("Sign out");

} // namespace

// The navigate function is called without a check, so it must not be empty. Nothing here
// subscribes to the state: the owner has to call refresh() after building the sidebar and after
// each change it should show.
HomeSidebar::HomeSidebar(const AppServices &services, std::function<void(Section)> navigate, QWidget *parent)
    : QWidget(parent)
    , _services(services)
    , _navigate(std::move(navigate))
{
    const Theme &t = theme();
    setFixedWidth(kWidth);
    // A child widget paints its palette's window colour only with auto-fill on; without this the
    // card colour set below would not show.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, t.card());
    setPalette(white);
    setAccessibleName(QStringLiteral("Sidebar"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *profile = new QWidget(this);
    auto *profileRow = new QHBoxLayout(profile);
    profileRow->setContentsMargins(14, 14, 8, 12);
    profileRow->setSpacing(10);
    _me = new AvatarImage(Profile(), 40, profile);
    profileRow->addWidget(_me);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    _name = new QLabel(profile);
    _name->setTextFormat(Qt::PlainText);
    QFont bold = t.font(TextStyle::label);
    bold.setBold(true);
    _name->setFont(bold);
    // The ignored width hint keeps a long name from claiming room in the row and pushing the menu
    // button aside. The email below gets the same policy.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _email = soft(QString(), profile);
    _email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_name);
    texts->addWidget(_email);
    profileRow->addLayout(texts, 1);
    _menuButton = new QToolButton(profile);
    _menuButton->setAutoRaise(true);
    _menuButton->setIcon(Icons::icon(Icon::dots, t.softInk(), 20));
    _menuButton->setIconSize(QSize(20, 20));
    _menuButton->setAccessibleName(QStringLiteral("Profile menu"));
    _menuButton->setCursor(Qt::PointingHandCursor);
    connect(_menuButton, &QToolButton::clicked, this, &HomeSidebar::_openMenu);
    profileRow->addWidget(_menuButton);
    column->addWidget(profile);
    column->addWidget(divider(this));

    auto *navRow = new QHBoxLayout;
    navRow->setContentsMargins(8, 6, 8, 6);
    navRow->setSpacing(4);
    const QList<std::tuple<Section, Icon, QString>> sections{
        {Section::chats, Icon::chats, QStringLiteral("Chats")},
        {Section::zorli, Icon::paw, QStringLiteral("Zorli")},
        {Section::watch, Icon::sofa, QStringLiteral("Couch")},
        {Section::studio, Icon::brush, QStringLiteral("Studio")},
        {Section::settings, Icon::gear, QStringLiteral("Settings")},
    };
    for (const auto &[section, icon, label] : sections) {
        auto *button = new NavButton(icon, label, this);
        // The lambda needs its own copy: the binding refers into a list that ends with the
        // constructor.
        const Section target = section;
        connect(button, &QAbstractButton::clicked, this, [this, target] { _navigate(target); });
        navRow->addWidget(button, 1);
        _nav.insert(section, button);
    }
    column->addLayout(navRow);
    column->addWidget(divider(this));

    _requests = new QWidget(this);
    _requests->setObjectName(QStringLiteral("requestsPlace"));
    _places.requests = new QVBoxLayout(_requests);
    _places.requests->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_requests);

    _friendsBlock = new QStackedWidget(this);
    auto *none = new QWidget(_friendsBlock);
    auto *noneColumn = new QVBoxLayout(none);
    noneColumn->addStretch(1);
    // These two lines sit between equal stretches, which keeps them in the middle of the block's
    // height.
    for (const QString &line : {QStringLiteral("No friends yet."), QStringLiteral("Add one by email below.")})
        noneColumn->addWidget(soft(line, none, TextStyle::body), 0, Qt::AlignHCenter);
    noneColumn->addStretch(1);
    auto *some = new QWidget(_friendsBlock);
    auto *someColumn = new QVBoxLayout(some);
    someColumn->setContentsMargins(0, 8, 0, 0);
    someColumn->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 0, 14, 0);
    QLabel *friendsTitle = soft(QStringLiteral("FRIENDS"), some, TextStyle::caption);
    QFont caps = friendsTitle->font();
    caps.setBold(true);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    friendsTitle->setFont(caps);
    header->addWidget(friendsTitle);
    header->addStretch(1);
    header->addWidget(soft(QStringLiteral("Always on screen"), some, TextStyle::caption));
    _alwaysOnInfo = new QLabel(some);
    _alwaysOnInfo->setPixmap(Icons::icon(Icon::info, t.softInk(), 14).pixmap(14, 14));
    _alwaysOnInfo->setAccessibleName(QStringLiteral("About always on screen"));
    header->addWidget(_alwaysOnInfo);
    someColumn->addLayout(header);
    // Made without a parent because the scroll area takes ownership in setWidget().
    auto *list = new QWidget;
    _rowsColumn = new QVBoxLayout(list);
    // Room round the rows for the focus ring: the list cuts off whatever is drawn outside it.
    constexpr int ring = FocusRing::kGap + FocusRing::kWidth + 1;
    _rowsColumn->setContentsMargins(ring, ring, ring, ring);
    _rowsColumn->setSpacing(0);
    // This stretch stays the last item and packs the rows at the top. _refreshFriends() relies on
    // it when it inserts a row at count() - 1.
    _rowsColumn->addStretch(1);
    auto *area = new QScrollArea(some);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(list);
    someColumn->addWidget(area, 1);
    // The order of adding sets the page numbers _refreshFriends() uses: 0 for no friends, 1 for
    // the list.
    _friendsBlock->addWidget(none);
    _friendsBlock->addWidget(some);
    // The only item in the column with a stretch factor, so the friends take the spare height and
    // the blocks below stay at the bottom.
    column->addWidget(_friendsBlock, 1);

    column->addWidget(divider(this));
    auto *circles = new QWidget(this);
    circles->setObjectName(QStringLiteral("circlesPlace"));
    _places.circles = new QVBoxLayout(circles);
    _places.circles->setContentsMargins(0, 0, 0, 0);
    column->addWidget(circles);
    column->addWidget(divider(this));
    auto *addFriend = new QWidget(this);
    addFriend->setObjectName(QStringLiteral("addFriendPlace"));
    _places.addFriend = new QVBoxLayout(addFriend);
    _places.addFriend->setContentsMargins(0, 0, 0, 0);
    column->addWidget(addFriend);
    // Must be set before fill(), which hands it to the circles block at the moment it makes that
    // block.
    _places.openChats = [this] { _navigate(Section::chats); };
    SidebarPlaces::fill(_places, _services, this);
}

// Asks isHidden() and not isVisible(), so the answer also holds before the window is shown: a
// button counts unless it was hidden itself. The order is the map's key order, by section value,
// and need not match the row on screen.
QList<NavButton *> HomeSidebar::navButtons() const
{
    QList<NavButton *> shown;
    for (NavButton *button : _nav)
        if (!button->isHidden())
            shown.append(button);
    return shown;
}

// Worked out afresh at each call. The built-in entry appears only while the avatar store holds a
// main picture for the signed-in profile, since removing that picture is what the entry does.
QStringList HomeSidebar::menuEntries() const
{
    QStringList entries{kChangeAvatar};
    const AppState &state = *_services.state;
    if (_services.avatarStore && state.snapshot() && _services.avatarStore->hasMain(state.snapshot()->profile.id()))
        entries.append(kBuiltIn);
    entries.append(kSignOut);
    return entries;
}

// An unknown label does nothing, and so does the built-in entry when there is no avatar store.
void HomeSidebar::runMenuEntry(const QString &label)
{
    if (label == kChangeAvatar)
        _navigate(Section::studio);
    else if (label == kBuiltIn && _services.avatarStore)
        _services.avatarStore->removeMine();
    else if (label == kSignOut)
        _services.state->signOut();
}

void HomeSidebar::_openMenu()
{
    auto *menu = new Menu(this);
    // popup() returns at once, so the menu cannot be a local object; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &entry : menuEntries())
        menu->addAction(entry, this, [this, entry] { runMenuEntry(entry); });
    menu->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height())));
}

// The caller has to show the menu. One that is never shown is never closed, and then stays as a
// child of the sidebar until the sidebar goes.
QMenu *HomeSidebar::friendMenu(const Profile &person)
{
    auto *menu = new Menu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addFriendActions(menu, this, *_services.state, person);
    return menu;
}

void HomeSidebar::_openFriendMenu(FriendRow *row, const QPoint &at)
{
    // Rows are refilled in place: the menu is for whoever sits in the row now.
    friendMenu(row->values().profile)->popup(row->mapToGlobal(at));
}

// Safe to call repeatedly: it overwrites what is shown and builds new widgets only for added
// friends. Without a snapshot the profile is a default one and the name and email are empty.
void HomeSidebar::refresh(Section section, bool assistantEnabled)
{
    const AppState &state = *_services.state;
    const std::optional<Snapshot> &snapshot = state.snapshot();
    const Profile me = snapshot ? snapshot->profile : Profile();
    _me->setProfile(me);
    const QString name = snapshot ? ChatText::name(me.name()) : QString();
    // The text is cut to a fixed 170 pixels with an ellipsis, not to the label's real width, so
    // the limit has to change along with the sidebar's width or margins.
    _name->setText(QFontMetrics(_name->font()).elidedText(name, Qt::ElideRight, 170));
    const QString email = snapshot ? me.email().value_or(QString()) : QString();
    _email->setText(QFontMetrics(_email->font()).elidedText(email, Qt::ElideRight, 170));
    _email->setVisible(!email.isEmpty());

    // Indexing the map would insert a null button for a missing key, so both sections named here
    // must be among those the constructor adds.
    _nav[Section::zorli]->setVisible(assistantEnabled);
    // The Couch shows once the app has a watch-party controller.
    _nav[Section::watch]->setVisible(_services.watchCenter != nullptr);
    for (auto it = _nav.begin(); it != _nav.end(); ++it)
        it.value()->setSelected(it.key() == section);

    const bool requests = !state.incomingRequests().isEmpty() || !state.outgoingRequests().isEmpty();
    // The place shows only when there is a request in either direction and a block was put in to
    // show it.
    _requests->setVisible(requests && _places.requests->count() > 0);
    _refreshFriends(section == Section::chats);
}

void HomeSidebar::_refreshFriends(bool)
{
    const AppState &state = *_services.state;
    const QList<Profile> friends = state.friends();
    _friendsBlock->setCurrentIndex(friends.isEmpty() ? 0 : 1);
    const DeviceSettings settings = _services.devicePrefs ? _services.devicePrefs->settings() : DeviceSettings();
    const int popUp = settings.popUpSeconds();
    // Escaping has to come first; done after the replacement it would turn the line break tags
    // into visible text. The accessible description keeps the plain wording.
    _alwaysOnInfo->setToolTip(HomeText::alwaysOnInfo(popUp).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    _alwaysOnInfo->setAccessibleDescription(HomeText::alwaysOnInfo(popUp));
    const QDate today = _services.clock ? _services.clock->localNow().date() : QDate::currentDate();
    // A selected circle takes precedence: while one is set no friend row is highlighted, even if
    // the state still holds a friend's id.
    const std::optional<QString> selected = state.selectedCircleId() ? std::nullopt : state.selectedFriendId();
    // Surplus rows go from the end, and deleting a row also takes it out of the layout. With five
    // rows and three friends the last two go, and the first three are refilled below.
    while (_rows.size() > friends.size())
        delete _rows.takeLast();
    for (int i = 0; i < friends.size(); ++i) {
        const Profile &person = friends[i];
        if (i >= _rows.size()) {
            auto *row = new FriendRow({}, {}, nullptr);
            row->setContextMenuPolicy(Qt::CustomContextMenu);
            // Connected once when the row is made, so it captures the row and not a person; the
            // person is looked up when the menu opens.
            connect(row, &QWidget::customContextMenuRequested, this,
                    [this, row](const QPoint &at) { _openFriendMenu(row, at); });
            // Goes in just before the closing stretch. With two rows the layout counts three
            // items, so the new row gets index 2. The layout also gives the parentless row its
            // parent.
            _rowsColumn->insertWidget(_rowsColumn->count() - 1, row);
            _rows.append(row);
        }
        FriendRow *row = _rows[i];
        const QString id = person.id();
        // Rows are made once and refilled: their actions follow whoever sits in them.
        AppServices services = _services;
        Section chats = Section::chats;
        // The friend is selected before the section changes, so the chats section finds the choice
        // already made.
        auto select = [this, id, chats] {
            _services.state->select(id);
            _navigate(chats);
        };
        auto alwaysOn = [services, id](bool value) {
            if (!services.devicePrefs)
                return;
            // Settings are read again at the moment of the toggle. Using the copy from the last
            // refresh would write back old values over changes made since.
            const DeviceSettings now = services.devicePrefs->settings();
            services.devicePrefs->update(now.copyWith({.visibility = now.visibility().withAlwaysOn(id, value)}));
        };
        row->setValues(FriendRow::Values{
            .profile = person,
            .name = ChatText::name(state.displayName(person)),
            .partner = state.isPartner(person),
            .birthday = person.isBirthdayToday(today),
            .selected = selected && selected->compare(id, Qt::CaseInsensitive) == 0,
            .alwaysOn = settings.visibility().isAlwaysOn(id),
            .popUpSeconds = popUp,
        });
        // Renewed on every refresh together with the values; otherwise a refilled row would act on
        // the person who sat there before.
        row->setCallbacks(select, alwaysOn);
    }
}

} // namespace zq
