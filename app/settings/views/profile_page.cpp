/*
 * Edits the name, mood and birthday of the own profile and writes them through the state. _refresh
 * runs when the state changes and copies the profile into the controls, but leaves the name or the
 * birthday alone while its edited flag is set. User input sets those flags; a successful save
 * clears one if the controls still hold what was sent. Both save methods are coroutines that can
 * outlast the page, so after the wait they check a lifetime token before they touch a widget.
 */
#include "app/settings/views/profile_page.h"

#include "app/settings/birthday_zone.h"
#include "app/ui/controls/flow_layout.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "zq_core/text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zq {

namespace {

// The key is the value sent to the profile, the label is what the list shows. Labels hold emoji,
// so they are read as UTF-8.
struct Mood {
    const char *key;
    const char *label;
};

// The first entry is also the fallback: _refresh selects index 0 for a key that is not listed
// here.
const Mood moods[] = {
    {"default", "😌 Default"},
    {"happy", "😊 Happy"},
    {"sad", "🥺 Sad"},
    {"plans", "🗓️ Want to make plans"},
};

const char *const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

QComboBox *dropDown(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setFont(theme().font(TextStyle::body));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Meant for right after a failed save; the general text covers a failure that left no error or an
// empty one.
QString failureText(const AppState &state)
{
    const QString error = state.error().value_or(QString());
    return error.isEmpty() ? QObject::tr("Could not save.") : error;
}

} // namespace

int ProfilePage::daysIn(int month)
{
    // February has 29 because no year is kept. The 0 for a month out of range makes the callers'
    // check fail, since day 1 is already more than 0.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 ? days[month - 1] : 0;
}

ProfilePage::ProfilePage(AppState &state, std::function<int()> utcOffset, QWidget *parent)
    : QWidget(parent), _state(state), _utcOffset(std::move(utcOffset))
{
    const Theme &t = theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.large);

    auto *nameCard = new SettingsCard(tr("Display name"), tr("What your friends see. Up to 32 characters."), this);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(t.space.medium);
    TextField::Options compact;
    compact.compact = true;
    compact.showLabel = false;
    _name = new TextField(tr("Display name"), compact, nameCard);
    nameRow->addWidget(_name, 1);
    auto *saveName = new Button(Button::Kind::filled, tr("Save"), nameCard);
    saveName->setCompact(true);
    nameRow->addWidget(saveName, 0, Qt::AlignVCenter);
    nameCard->addLayout(nameRow);
    column->addWidget(nameCard);
    connect(_name, &TextField::edited, this, [this](const QString &text) {
        _nameEdited = true;
        _limitName(text);
    });
    connect(_name, &TextField::submitted, this, [this] { this->saveName(); });
    connect(saveName, &QAbstractButton::clicked, this, [this] { this->saveName(); });

    auto *moodCard =
        new SettingsCard(tr("Mood"), tr("Friends see your mood in chat and in your avatar's expression."), this);
    _mood = dropDown(moodCard);
    _mood->setAccessibleName(tr("Mood"));
    for (const Mood &mood : moods)
        _mood->addItem(QString::fromUtf8(mood.label), QString::fromLatin1(mood.key));
    auto *moodRow = new QHBoxLayout;
    moodRow->addWidget(_mood);
    moodRow->addStretch(1);
    moodCard->addLayout(moodRow);
    column->addWidget(moodCard);
    // The signal is activated, which only a user's choice emits. With currentIndexChanged, a mood
    // that _refresh has just read from the profile would be sent back as a new change.
    connect(_mood, &QComboBox::activated, this, [this](int index) {
        // Not awaited: the mood shows what the next snapshot holds, and a failure sets the state's error.
        _state.saveProfile(QJsonObject{{QStringLiteral("mood"), _mood->itemData(index).toString()}});
    });

    auto *birthdayCard = new SettingsCard(
        tr("Birthday"), tr("Month and day only, no year. On your birthday your character wears a party hat."), this);
    auto *birthdayRow = new FlowLayout(12, 8);
    _month = dropDown(birthdayCard);
    _month->setAccessibleName(tr("Month"));
    // The placeholder takes index 0, so index and month number agree: March is index 3. _refresh
    // relies on this, and on the same order in the day list.
    _month->addItem(tr("Month"), 0);
    for (int month = 1; month <= 12; ++month)
        _month->addItem(tr(monthNames[month - 1]), month);
    _day = dropDown(birthdayCard);
    _day->setAccessibleName(tr("Day"));
    _day->addItem(tr("Day"), 0);
    for (int day = 1; day <= 31; ++day)
        _day->addItem(QString::number(day), day);
    _saveBirthday = new Button(Button::Kind::filled, tr("Save birthday"), birthdayCard);
    _saveBirthday->setCompact(true);
    birthdayRow->addWidget(_month);
    birthdayRow->addWidget(_day);
    birthdayRow->addWidget(_saveBirthday);
    birthdayCard->addLayout(birthdayRow);
    column->addWidget(birthdayCard);
    for (QComboBox *box : {_month, _day})
        connect(box, &QComboBox::activated, this, [this] { _birthdayEdited = true; });
    // Unlike activated, this signal also fires when _refresh moves the index, so the button
    // follows values from the profile too.
    connect(_month, &QComboBox::currentIndexChanged, this, &ProfilePage::_updateBirthdayButton);
    connect(_day, &QComboBox::currentIndexChanged, this, &ProfilePage::_updateBirthdayButton);
    connect(_saveBirthday, &QAbstractButton::clicked, this, [this] { this->saveBirthday(); });
    column->addStretch(1);

    connect(&_state, &AppState::changed, this, &ProfilePage::_refresh);
    _refresh();
}

ProfilePage::~ProfilePage() = default;

void ProfilePage::_refresh()
{
    const std::optional<Snapshot> &snapshot = _state.snapshot();
    const bool shown = snapshot && !snapshot->profile.id().isEmpty();
    for (QWidget *child : findChildren<SettingsCard *>(Qt::FindDirectChildrenOnly))
        child->setVisible(shown);
    if (!shown)
        return;
    const Profile &own = snapshot->profile;
    // What the user is changing stays as typed or chosen; the rest follows the profile.
    const QString name = graphemeCut(own.name(), maxName);
    // Compared in its cut form, so a stored name above the limit does not count as different on
    // each refresh and rewrite the field.
    if (!_nameEdited && _name->text() != name)
        _name->setText(name);
    if (!_birthdayEdited) {
        // A missing value becomes 0 and selects the placeholder, and so does one out of range,
        // such as month 13.
        const int month = own.birthdayMonth().value_or(0);
        const int day = own.birthdayDay().value_or(0);
        _month->setCurrentIndex(month >= 1 && month <= 12 ? month : 0);
        _day->setCurrentIndex(day >= 1 && day <= 31 ? day : 0);
    }
    // An unknown key gives -1 and shows the first mood; the stored value is left as it is.
    const int mood = _mood->findData(own.moodKey());
    _mood->setCurrentIndex(mood >= 0 ? mood : 0);
    // Needed even though the index signals are connected: setting index 0 over index 0 emits
    // nothing, and without a stored birthday the button would stay enabled.
    _updateBirthdayButton();
}

void ProfilePage::_limitName(const QString &text)
{
    // The field takes what saving takes: 32 user-perceived characters.
    if (graphemeCount(text) <= maxName)
        return;
    QLineEdit *edit = _name->edit();
    // setText moves the cursor to the end, so its place is kept here and put back, pulled in to
    // the end of the cut text if it lay beyond.
    const int cursor = edit->cursorPosition();
    const QString cut = graphemeCut(text, maxName);
    edit->setText(cut);
    edit->setCursorPosition(std::min(cursor, int(cut.size())));
}

void ProfilePage::_updateBirthdayButton()
{
    const int month = _month->currentData().toInt();
    const int day = _day->currentData().toInt();
    // April with day 31 keeps the button disabled, because daysIn(4) is 30; so does either
    // placeholder, whose data is 0.
    _saveBirthday->setEnabled(month >= 1 && day >= 1 && day <= daysIn(month));
}

QCoro::Task<void> ProfilePage::saveName()
{
    // Trimmed before the check, so a name of spaces alone counts as empty.
    const QString name = _name->text().trimmed();
    if (name.isEmpty() || graphemeCount(name) > maxName) {
        say(this, tr("Use a name of up to 32 characters."));
        co_return;
    }
    // Taken before the wait: asking for it afterwards would already read a page that may be gone.
    const LifetimeGuard::Token alive = _lifetime.token();
    AppState &state = _state;
    QJsonObject changes;
    changes.insert(QStringLiteral("name"), name);
    changes.insert(QStringLiteral("nameChosen"), true);
    const bool saved = co_await state.saveProfile(changes);
    if (!alive.alive())
        co_return;
    // If the user typed on from "Ann" to "Anna" during the save, the texts differ, the flag stays
    // set and the newer text is not overwritten.
    if (saved && _name->text().trimmed() == name) {
        // Saved as it stands: from now on the field follows the profile again.
        _nameEdited = false;
        // A refresh that ran during the save skipped the name, because the flag was still set, so
        // it is done again.
        _refresh();
    }
    say(this, saved ? tr("Name saved.") : failureText(state));
}

QCoro::Task<void> ProfilePage::saveBirthday()
{
    const int month = _month->currentData().toInt();
    const int day = _day->currentData().toInt();
    // The disabled button stops clicks, but this method is public and can be called without it.
    if (month < 1 || day < 1 || day > daysIn(month))
        co_return;
    // Sent as one change, so month and day are saved together. Without an offset function the zone
    // is worked out from offset 0.
    const QJsonObject changes{{QStringLiteral("birthdayMonth"), month},
                              {QStringLiteral("birthdayDay"), day},
                              {QStringLiteral("birthdayTimeZone"), birthdayZone(_utcOffset ? _utcOffset() : 0)}};
    const LifetimeGuard::Token alive = _lifetime.token();
    AppState &state = _state;
    const bool saved = co_await state.saveProfile(changes);
    if (!alive.alive())
        co_return;
    // A date picked during the save keeps its edited flag, so the refresh does not replace it with
    // the one just saved.
    if (saved && _month->currentData().toInt() == month && _day->currentData().toInt() == day) {
        _birthdayEdited = false;
        _refresh();
    }
    say(this, saved ? tr("Birthday saved.") : failureText(state));
}

} // namespace zq
