/*
 * Shows the availability and the sharing switches as the latest snapshot holds them. A click sends
 * a single field to the state and stores nothing here; when the state reports a change, _refresh
 * reads the snapshot again and moves the controls. Until there is a snapshot with a profile id,
 * the page's direct children are hidden.
 */
#include "app/settings/views/privacy_page.h"

#include "app/state/app_state.h"
#include "app/ui/controls/segmented_control.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/switch_row.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

namespace zq {

PrivacyPage::PrivacyPage(AppState &state, QWidget *parent) : QWidget(parent), _state(state)
{
    const Theme &t = theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.large);

    auto *status = new SettingsCard(
        tr("Status"), tr("AFK tells friends you are away. Do not disturb silences interruptions while chats still sync."),
        this);
    // The segment ids double as the values sent under "availability", so changing one changes what
    // is saved.
    _availability = new SegmentedControl(status);
    _availability->addSegment(QStringLiteral("online"), QStringLiteral("🟢 ") + tr("Online"));
    _availability->addSegment(QStringLiteral("afk"), QStringLiteral("💤 ") + tr("AFK"));
    _availability->addSegment(QStringLiteral("dnd"), QStringLiteral("⛔ ") + tr("Do not disturb"));
    auto *segments = new QHBoxLayout;
    segments->addWidget(_availability, 1);
    segments->addStretch(0);
    status->addLayout(segments);
    column->addWidget(status);
    connect(_availability, &SegmentedControl::chosen, this, [this](const QString &value) {
        // The selection moves when the snapshot that comes back holds the new value.
        _send(QJsonObject{{QStringLiteral("availability"), value}});
    });

    auto *privacy = new SettingsCard(tr("Privacy"), QString(), this);
    _shareOnline = new SwitchRow(
        tr("Show when I'm online"),
        tr("Off by default. When off, friends see a resting avatar and no last-seen time is shared."), false,
        [this](bool value) { _save(QStringLiteral("shareOnline"), value); }, privacy);
    _privatePreview = new SwitchRow(
        tr("Hide message text on desktop"),
        tr("Floating avatars say \"A little moment for you\" instead of showing the words."), false,
        [this](bool value) { _save(QStringLiteral("privatePreview"), value); }, privacy);
    _paused = new SwitchRow(tr("Pause sharing"), tr("Stops sending and receiving greetings. Chat history stays."), false,
                            [this](bool value) { _save(QStringLiteral("paused"), value); }, privacy);
    privacy->addWidget(_shareOnline);
    privacy->addWidget(_privatePreview);
    privacy->addWidget(_paused);
    column->addWidget(privacy);

    auto *note = new QLabel(tr("These choices follow your account. Work mode is under Desktop."), this);
    note->setFont(t.font(TextStyle::small));
    note->setWordWrap(true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, t.softInk());
    note->setPalette(palette);
    column->addWidget(note);
    column->addStretch(1);

    connect(&_state, &AppState::changed, this, &PrivacyPage::_refresh);
    // The signal reports later changes only; this call fills the page from a snapshot that may
    // already be there.
    _refresh();
}

QAbstractButton *PrivacyPage::segment(const QString &value) const
{
    return _availability->segment(value);
}

void PrivacyPage::_refresh()
{
    const std::optional<Snapshot> &snapshot = _state.snapshot();
    // An empty id counts as no profile, so default values are not shown as if they were stored.
    const bool shown = snapshot && !snapshot->profile.id().isEmpty();
    // Direct children only: the cards and the note are switched, while widgets inside a card keep
    // their own visibility.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setVisible(shown);
    if (!shown)
        return;
    const Profile &own = snapshot->profile;
    _availability->select(own.status());
    const QJsonObject &json = own.toJson();
    // Only a true that is exactly true turns a switch on.
    auto exactlyTrue = [&json](const char *field) {
        // A missing field gives an undefined value, which is no bool and reads as off; the number
        // 1 and the text "true" do the same.
        const QJsonValue value = json.value(QLatin1String(field));
        return value.isBool() && value.toBool();
    };
    _shareOnline->setValue(exactlyTrue("shareOnline"));
    _privatePreview->setValue(exactlyTrue("privatePreview"));
    _paused->setValue(exactlyTrue("paused"));
}

// Sends the flip and then sets the switch back to the stored value. Turning on "Pause sharing"
// therefore shows off until the snapshot holds true for "paused".
void PrivacyPage::_save(const QString &field, bool value)
{
    // The switch follows the next snapshot, and a failure only sets the state's error.
    _send(QJsonObject{{field, value}});
    // Until then the switch shows the saved value.
    _refresh();
}

// The save is not awaited, so no code of this page runs after it and none has to check that the
// page still exists.
void PrivacyPage::_send(const QJsonObject &change)
{
    // A failure shows as the state's error; the switches keep the last snapshot's values.
    _state.saveProfile(change);
}

} // namespace zq
