/*
 * Builds the settings page for this computer and keeps its controls in step with the stored
 * preferences. A control does not keep its own truth: a user's change goes through _store() into
 * the device preferences, and their change signal leads to _refresh(), which writes the values
 * back into the controls. The login switch and the Zorli switch take other routes, through a
 * callback and the Zorli store. Switches are found again by their translated title, and those of
 * friends by upper-case id.
 */
#include "app/settings/views/desktop_page.h"

#include "app/state/app_state.h"
#include "app/ui/accessible_roles.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/expandable.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/segmented_control.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/switch_row.h"
#include "app/ui/theme.h"
#include "zq_core/device_prefs.h"
#include "zq_core/platform_words.h"
#include "zq_zorli/zorli_store.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zq {

namespace {

// The slider works in whole steps and the scale is 0.6 + step * 0.05. Step 0 is 60 %, step 8 is
// 100 % and the last, 18, is 150 %.
constexpr double kScaleLow = 0.6;
constexpr double kScaleStep = 0.05;
constexpr int kScaleSteps = 18;

QLabel *greyLine(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, TextStyle::small, theme().softInk(), parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Both the entries of the pop-up box and the test for a stored value use this list, in seconds.
// _refresh() selects by position in it, so the box must be filled in the same order.
const QList<int> DesktopPage::popUpChoices = {15, 30, 60, 120, 300};

// Whole minutes only: 15 gives "15 seconds", 60 "1 minute" and 300 "5 minutes". A choice such as
// 90 would read "1 minute", so choices from 60 up should be multiples of 60.
QString DesktopPage::popUpLabel(int seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + tr(" seconds");
    const int minutes = seconds / 60;
    return QString::number(minutes) + (minutes == 1 ? tr(" minute") : tr(" minutes"));
}

// The switches are built with placeholder values and get their real ones from the _refresh() at
// the end. The preferences and the state are held by reference and must outlive the page; the
// Zorli store may be null, and the login callback may be empty.
DesktopPage::DesktopPage(AppState &state, DevicePrefs &prefs, ZorliStore *zorli,
                         std::function<QCoro::Task<bool>(bool)> setLaunchAtLogin, QWidget *parent)
    : QWidget(parent), _state(state), _prefs(prefs), _zorli(zorli), _setLaunchAtLogin(std::move(setLaunchAtLogin))
{
    const Theme &t = theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.large);

    auto *quiet = new SettingsCard(tr("Quiet time"), QString(), this);
    quiet->addWidget(_switch(tr("Work mode"),
                             tr("Quietly receive chats with desktop avatars, sounds and sparks hidden. Turn it off to "
                                "bring them back."),
                             [](const DeviceSettings &s, bool on) { return s.copyWith({.workMode = on}); }, quiet));
    column->addWidget(quiet);

    auto *startup = new SettingsCard(tr("Notifications and startup"), QString(), this);
    startup->addWidget(_switch(tr("Notify me when a message arrives"),
                               tr("A system notification when Vimbo Zorli is not in front. Work mode and Do not disturb "
                                  "keep it quiet."),
                               [](const DeviceSettings &s, bool on) { return s.copyWith({.notifications = on}); },
                               startup));
    auto *hug = new QWidget(startup);
    auto *hugColumn = new QVBoxLayout(hug);
    hugColumn->setContentsMargins(0, t.space.tiny, 0, t.space.tiny);
    hugColumn->setSpacing(2);
    hugColumn->addWidget(plainLabel(tr("Quick hug from anywhere"), TextStyle::body, t.ink(), hug));
    hugColumn->addWidget(greyLine(tr("Press ") + PlatformWords::current().quickHugKeys +
                                      tr(" to send a hug to your first pinned friend (or your partner, or whoever you "
                                         "talked to last)."),
                                  hug));
    startup->addWidget(hug);
    const QString loginTitle = tr("Open Vimbo Zorli when I log in");
    // This switch bypasses _store(), because the preference may only change once the system has
    // accepted the request. It is entered in _rows by hand for the same reason: _switch() would
    // tie it to _store().
    auto *login = new SwitchRow(loginTitle, tr("So your friends are on your desktop whenever your computer is on."),
                                false, [this](bool on) { setLogin(on); }, startup);
    _rows.insert(loginTitle, login);
    startup->addWidget(login);
    column->addWidget(startup);

    auto *assistant = new SettingsCard(QString(), QString(), this);
    const QString zorliTitle = tr("Zorli, the AI friend");
    // This value lives in the Zorli store and not in the device preferences. Without a store the
    // switch has nothing to change, and _refresh() shows it as off.
    auto *zorliRow = new SwitchRow(zorliTitle,
                                   tr("Off: Zorli is hidden everywhere, and clicking your own character opens the app. "
                                      "You can also switch it from the ") +
                                       PlatformWords::current().trayIcon + QStringLiteral("."),
                                   _zorli && _zorli->enabled(), [this](bool on) {
                                       if (_zorli)
                                           _zorli->setEnabled(on);
                                   },
                                   assistant);
    _rows.insert(zorliTitle, zorliRow);
    assistant->addWidget(zorliRow);
    column->addWidget(assistant);

    auto *avatars = new SettingsCard(tr("Avatars on your desktop"), tr("These choices are for this computer only."), this);
    _display = new SegmentedControl(avatars);
    // Each segment carries the mode's name as its key and the label as its text. The key comes
    // back in the chosen signal and is turned into a mode again there, so _refresh() must select
    // by the same name.
    for (AvatarDisplay mode : {AvatarDisplay::always, AvatarDisplay::onGreeting, AvatarDisplay::hidden})
        _display->addSegment(avatarDisplayName(mode), avatarDisplayLabel(mode));
    connect(_display, &SegmentedControl::chosen, this, [this](const QString &name) {
        const std::optional<AvatarDisplay> mode = avatarDisplayFromName(name);
        // A name that matches no mode leaves the settings as they are.
        if (!mode)
            return;
        // The display mode is nested inside the visibility settings, so those are copied with the
        // one field changed. The own-avatar choice and the choices for single friends are kept
        // that way.
        _store([mode](const DeviceSettings &s) {
            return s.copyWith({.visibility = s.visibility().copyWith({.display = *mode})});
        });
    });
    auto *segments = new QHBoxLayout;
    segments->addWidget(_display, 1);
    segments->addStretch(0);
    avatars->addLayout(segments);
    _description = greyLine(QString(), avatars);
    avatars->addWidget(_description);
    avatars->addWidget(_switch(tr("Show my own avatar"), QString(), [](const DeviceSettings &s, bool on) {
        return s.copyWith({.visibility = s.visibility().copyWith({.showOwn = on})});
    }, avatars));
    // Kept for _refreshPeople(), which later inserts the list of friends into the middle of this
    // column, when the rest of the card is already built.
    _avatarColumn = avatars->content();
    avatars->addWidget(_switch(
        tr("Open as floating friends"),
        tr("Start on your desktop edge instead of the app window. Use the menu bar icon or tap the strip to open the app."),
        [](const DeviceSettings &s, bool on) { return s.copyWith({.floatOnStart = on}); }, avatars));
    auto *putBack = new Button(Button::Kind::text, tr("Put everyone back on the taskbar"), avatars);
    putBack->setLineIcon(Icon::restart);
    connect(putBack, &QAbstractButton::clicked, this, [this] {
        // Both values are replaced in one change, so the preferences do not pass through a state
        // with the spots cleared and the old dock still set.
        _store([](const DeviceSettings &s) {
            return s.copyWith({.spots = DeviceSettings::Spots(), .dock = DockPlacement{DockEdge::bottom, 0.9}});
        });
    });
    _putBack = putBack;
    auto *putBackRow = new QHBoxLayout;
    putBackRow->addWidget(putBack);
    putBackRow->addStretch(1);
    avatars->addLayout(putBackRow);
    avatars->addWidget(_switch(tr("Hide friends while I share or record my screen"),
                               tr("Friends stay on your screen but are left out of screen shares and recordings. Some "
                                  "newer Mac sharing tools may still show them."),
                               [](const DeviceSettings &s, bool on) { return s.copyWith({.hideWhenSharing = on}); },
                               avatars));
    avatars->addWidget(_switch(tr("Keep friends on screen while the app is open"),
                               tr("The app opens as a panel you can move and resize, and your friends stay on the edges "
                                  "of the screen. Off: the app opens in an ordinary window and friends wait until you "
                                  "close it."),
                               [](const DeviceSettings &s, bool on) { return s.copyWith({.keepFriendsWithApp = on}); },
                               avatars));
    avatars->addWidget(_switch(tr("Sneak off the edge when idle"),
                               tr("Friends hide half behind the screen edge and slide out when you come near."),
                               [](const DeviceSettings &s, bool on) { return s.copyWith({.peekWhenIdle = on}); },
                               avatars));

    auto *popUpRow = new QHBoxLayout;
    QLabel *popUpText = plainLabel(tr("When a friend who is not always on screen sends something, they stay for"),
                                   TextStyle::body, t.ink(), avatars);
    popUpText->setWordWrap(true);
    popUpRow->addWidget(popUpText, 1);
    _popUp = new QComboBox(avatars);
    _popUp->setAccessibleName(tr("Pop-up time"));
    // The seconds travel as item data, so the handler need not read them back out of a translated
    // label.
    for (int seconds : popUpChoices)
        _popUp->addItem(popUpLabel(seconds), seconds);
    // The activated signal comes from the user's choice alone, not from setCurrentIndex(), so this
    // handler needs no _refreshing test as the slider's does.
    connect(_popUp, &QComboBox::activated, this, [this](int index) {
        const QVariant value = _popUp->itemData(index);
        if (!value.isValid())
            return;
        const int seconds = value.toInt();
        _store([seconds](const DeviceSettings &s) { return s.copyWith({.popUpSeconds = seconds}); });
    });
    popUpRow->addWidget(_popUp, 0, Qt::AlignVCenter);
    avatars->addLayout(popUpRow);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(plainLabel(tr("Avatar size"), TextStyle::body, t.ink(), avatars));
    _scale = plainLabel(QString(), TextStyle::body, t.softInk(), avatars);
    _scale->setAccessibleName(tr("Avatar size value"));
    sizeRow->addWidget(_scale);
    sizeRow->addStretch(1);
    auto *reset = new Button(Button::Kind::text, tr("Reset"), avatars);
    // Only the preference is set; the slider and the percentage follow through _refresh(), which
    // turns 1.0 into step 8.
    connect(reset, &QAbstractButton::clicked, this,
            [this] { _store([](const DeviceSettings &s) { return s.copyWith({.avatarScale = 1.0}); }); });
    _reset = reset;
    sizeRow->addWidget(reset);
    avatars->addLayout(sizeRow);
    _slider = new QSlider(Qt::Horizontal, avatars);
    _slider->setAccessibleName(tr("Avatar size"));
    _slider->setRange(0, kScaleSteps);
    _slider->setSingleStep(1);
    _slider->setPageStep(1);
    // Assistive technology would otherwise be told the bare step. Step 8 is described as "100 %"
    // with the value 100; rounding hides the small error of adding multiples of 0.05.
    AccessibleRoles::describeSteps(
        _slider, [](int step) { return QString::number(std::lround((kScaleLow + step * kScaleStep) * 100)) + QStringLiteral(" %"); },
        [](int step) { return double(std::lround((kScaleLow + step * kScaleStep) * 100)); });
    connect(_slider, &QSlider::valueChanged, this, [this](int step) {
        // valueChanged also fires when _refresh() moves the slider. Without this test a stored
        // scale of 1.02, shown at the nearest step 8, would be overwritten with 1.0 just by being
        // displayed.
        if (_refreshing)
            return;
        const double scale = kScaleLow + step * kScaleStep;
        _store([scale](const DeviceSettings &s) { return s.copyWith({.avatarScale = scale}); });
    });
    avatars->addWidget(_slider);
    avatars->addWidget(greyLine(tr("Make the floating characters smaller or larger."), avatars));
    column->addWidget(avatars);

    auto *sparks = new SettingsCard(tr("Sparks, sound and motion"), QString(), this);
    sparks->addWidget(_switch(tr("Allow full-screen sparks"), tr("Turn this off to skip the full-screen scenes."),
                              [](const DeviceSettings &s, bool on) { return s.copyWith({.sparksEnabled = on}); },
                              sparks));
    sparks->addWidget(_switch(tr("Cute sound for new messages"), QString(),
                              [](const DeviceSettings &s, bool on) { return s.copyWith({.sound = on}); }, sparks));
    sparks->addWidget(_switch(tr("Reduce motion"), tr("Limits character motion and shows sparks as a still scene."),
                              [](const DeviceSettings &s, bool on) { return s.copyWith({.reduceMotion = on}); },
                              sparks));
    column->addWidget(sparks);

    // Built once and left in the layout; _refresh() shows it only while work mode is on.
    _workModeLine = plainLabel(tr("Work mode is on, so avatars, sounds and sparks are hidden for now."), TextStyle::small,
                               t.danger(), this);
    _workModeLine->setWordWrap(true);
    _workModeLine->setAlignment(Qt::AlignLeft);
    column->addWidget(_workModeLine);
    column->addStretch(1);

    // All sources lead to the same full refresh, so a change made elsewhere, such as a friend's
    // new name, also reaches the page. The direct call comes last because it needs the controls
    // and the rows built above.
    connect(&_prefs, &DevicePrefs::changed, this, &DesktopPage::_refresh);
    connect(&_state, &AppState::changed, this, &DesktopPage::_refresh);
    if (_zorli)
        connect(_zorli, &ZorliStore::changed, this, &DesktopPage::_refresh);
    _refresh();
}

// Builds a switch for one preference. `change` returns a copy of the settings with that one value
// replaced; it is copied into the handler, as it must outlive this call. The title doubles as the
// key in _rows, so two switches must not share one.
SwitchRow *DesktopPage::_switch(const QString &title, const QString &subtitle,
                                std::function<DeviceSettings(const DeviceSettings &, bool)> change, QWidget *parent)
{
    auto *row = new SwitchRow(title, subtitle, false, [this, change](bool on) {
        _store([change, on](const DeviceSettings &s) { return change(s, on); });
    }, parent);
    _rows.insert(title, row);
    return row;
}

// `change` is called at once, so it need not outlive this call. The update is started but not
// awaited; the controls follow when the preferences report the change.
void DesktopPage::_store(const std::function<DeviceSettings(const DeviceSettings &)> &change)
{
    // Over the settings as they are now: whatever else changed them since this page was built stays.
    _prefs.update(change(_prefs.settings()));
}

// Asks the system first and stores the choice only when that worked. With no callback the request
// counts as refused. The page may be closed while the system answers, so what is needed afterwards
// is taken from locals until the page is known to exist.
QCoro::Task<void> DesktopPage::setLogin(bool on)
{
    // Taken before the first wait, since the member itself may be gone after it.
    const LifetimeGuard::Token alive = _lifetime.token();
    DevicePrefs &prefs = _prefs;
    bool ok = false;
    if (_setLaunchAtLogin)
        ok = co_await _setLaunchAtLogin(on);
    if (ok) {
        // Uses the local reference, so an accepted choice is stored even if the page has been
        // closed meanwhile. The settings are read after the wait, which keeps other changes made
        // during it.
        co_await prefs.update(prefs.settings().copyWith({.launchAtLogin = on}));
        co_return;
    }
    // The message and the refresh both need the page, so a refusal that comes after it has closed
    // ends here.
    if (!alive.alive())
        co_return;
    say(this, tr("Your computer did not allow that. You can add Vimbo Zorli to your login items in system settings."));
    // The preference did not change, so no signal will come; this call puts the switch back to the
    // stored value.
    _refresh();
}

SwitchRow *DesktopPage::row(const QString &title) const
{
    return _rows.value(title);
}

// The id is upper-cased because _refreshPeople() stores its keys that way; any casing of the same
// id finds the row.
SwitchRow *DesktopPage::personRow(const QString &friendId) const
{
    return _personRows.value(friendId.toUpper());
}

// Writes the whole state into the controls. _refreshing stays true throughout, so the slider's
// handler can tell this from a user's move.
void DesktopPage::_refresh()
{
    _refreshing = true;
    const DeviceSettings s = _prefs.settings();
    const AvatarVisibility &v = s.visibility();
    const bool hidden = v.display() == AvatarDisplay::hidden;
    // The title must be the very text the row was built with; one that finds no row is passed
    // over.
    const auto set = [this](const QString &title, bool value) {
        if (SwitchRow *r = _rows.value(title))
            r->setValue(value);
    };
    set(tr("Work mode"), s.workMode());
    set(tr("Notify me when a message arrives"), s.notifications());
    set(tr("Open Vimbo Zorli when I log in"), s.launchAtLogin());
    set(tr("Zorli, the AI friend"), _zorli && _zorli->enabled());
    _display->select(avatarDisplayName(v.display()));
    _description->setText(avatarDisplayDescription(v.display()));
    set(tr("Show my own avatar"), v.showOwn());
    // With avatars hidden altogether this choice has no effect to show, so the row is greyed out
    // but keeps its value.
    _rows.value(tr("Show my own avatar"))->setEnabled(!hidden);
    set(tr("Open as floating friends"), s.floatOnStart());
    set(tr("Hide friends while I share or record my screen"), s.hideWhenSharing());
    set(tr("Keep friends on screen while the app is open"), s.keepFriendsWithApp());
    set(tr("Sneak off the edge when idle"), s.peekWhenIdle());
    // A stored time outside the list, such as 45, is shown as the default. Only the display
    // changes; the stored value stays until the user picks another.
    const int stored = popUpChoices.contains(s.popUpSeconds()) ? s.popUpSeconds() : kDefaultPopUp;
    _popUp->setCurrentIndex(int(popUpChoices.indexOf(stored)));
    _scale->setText(QString::number(std::lround(s.avatarScale() * 100)) + QStringLiteral("%"));
    // The inverse of the slider's formula, rounded because the division may land just beside a
    // whole number: (1.0 - 0.6) / 0.05 gives step 8.
    _slider->setValue(int(std::lround((s.avatarScale() - kScaleLow) / kScaleStep)));
    set(tr("Allow full-screen sparks"), s.sparksEnabled());
    set(tr("Cute sound for new messages"), s.sound());
    set(tr("Reduce motion"), s.reduceMotion());
    _workModeLine->setVisible(s.workMode());
    // Must come before the loop, which then also gives newly built rows their real values; they
    // start as switched on.
    _refreshPeople();
    for (auto it = _personRows.cbegin(); it != _personRows.cend(); ++it) {
        it.value()->setValue(v.isPersonVisible(it.key()));
        it.value()->setEnabled(!hidden);
    }
    _refreshing = false;
}

// Rebuilds the friends' rows only when the list differs from the one last shown, and otherwise
// leaves the widgets alone.
void DesktopPage::_refreshPeople()
{
    const QList<Profile> friends = _state.friends();
    QStringList ids;
    // Id and shown name together form the entry, so a renamed friend or a new order also counts as
    // a difference.
    for (const Profile &p : friends)
        ids << p.id().toUpper() + QLatin1Char('\n') + _state.displayName(p);
    // Flipping a friend's switch changes the preferences and so leads back here. The unchanged
    // list ends the call, and the row being used is not deleted.
    if (ids == _friendIds)
        return;
    _friendIds = ids;
    if (friends.isEmpty()) {
        delete _people;
        _people = nullptr;
        // Emptied together with the section, because _refresh() walks this map right afterwards.
        _personRows.clear();
        return;
    }
    // The section is made when the first friend appears and reused afterwards; only the rows
    // inside it are replaced. After the list has been empty, the null pointer leads to a new one.
    if (!_people) {
        const Theme &t = theme();
        _peopleList = new QWidget;
        _peopleColumn = new QVBoxLayout(_peopleList);
        _peopleColumn->setContentsMargins(t.space.big, 0, 0, 0);
        _peopleColumn->setSpacing(0);
        _people = new Expandable(tr("Choose who appears"), _peopleList, false, this);
        _peopleSubtitle = greyLine(tr("Hide one friend without unfriending them."), _people);
        // The subtitle sits under the header, above what opens.
        if (auto *box = qobject_cast<QVBoxLayout *>(_people->layout()))
            box->insertWidget(1, _peopleSubtitle);
        // Right after "Show my own avatar".
        const int after = _avatarColumn->indexOf(_rows.value(tr("Show my own avatar")));
        // One place after the own-avatar row, found by looking it up, so rows added above it do
        // not shift the section.
        _avatarColumn->insertWidget(after + 1, _people);
    }
    // Deleting a widget also takes it out of its layout, so the new rows start in an empty column.
    qDeleteAll(_personRows);
    _personRows.clear();
    for (const Profile &p : friends) {
        const QString id = p.id().toUpper();
        // The handler keeps the id and not the profile or a position, so it stays right whatever
        // happens to the list. withPerson() gets the same upper-case id that _refresh() later asks
        // about.
        auto *row = new SwitchRow(_state.displayName(p), QString(), true, [this, id](bool on) {
            _store([id, on](const DeviceSettings &s) { return s.copyWith({.visibility = s.visibility().withPerson(id, on)}); });
        }, _peopleList);
        _peopleColumn->addWidget(row);
        _personRows.insert(id, row);
    }
}

} // namespace zq
