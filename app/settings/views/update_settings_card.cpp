/*
 * Shows the updater's state as a settings card with notes, an install button, a check button and a
 * message. The buttons only start work in the updater, and each change it signals runs refresh,
 * which sets all of them again from its current state.
 */
#include "app/settings/views/update_settings_card.h"

#include "app/ui/controls/button.h"
#include "app/ui/theme.h"
#include "zq_updater/updater.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zq {

namespace {

QLabel *smallLabel(QWidget *parent, const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme().font(TextStyle::small));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

UpdateSettingsCard::UpdateSettingsCard(Updater &updater, QWidget *parent)
    : SettingsCard(tr("App updates"), {}, parent), _updater(updater)
{
    _notes = smallLabel(this, theme().ink());
    addWidget(_notes);
    // Has no text yet: refresh gives it the version on offer and hides it while there is none.
    _install = new Button(Button::Kind::filled, {}, this);
    content()->addWidget(_install, 0, Qt::AlignLeft);
    _check = new Button(Button::Kind::outlined, tr("Check for updates"), this);
    _check->setAccessibleName(tr("Check for updates"));
    content()->addWidget(_check, 0, Qt::AlignLeft);
    _message = smallLabel(this, theme().softInk());
    addWidget(_message);

    connect(_install, &QAbstractButton::clicked, this, [this] { _updater.install(); });
    connect(_check, &QAbstractButton::clicked, this, [this] { _updater.check(false); });
    connect(&_updater, &Updater::changed, this, &UpdateSettingsCard::refresh);
    // Fills the card at once, as the updater may already hold a release or a message before any
    // change is signalled.
    refresh();
}

void UpdateSettingsCard::refresh()
{
    const bool busy = _updater.busy();
    const std::optional<Release> &available = _updater.available();
    _notes->setVisible(available && !available->notes.isEmpty());
    _notes->setText(available ? available->notes : QString());
    _install->setVisible(available.has_value());
    // With nothing on offer the old label stays on the hidden button.
    if (available) {
        _install->setLabel(tr("Update to ") + available->version);
        // The label carries the version, so the accessible name has to be renewed with it.
        _install->setAccessibleName(_install->label());
    }
    // Both buttons are disabled while the updater is busy, so neither can start a second job from
    // here.
    _install->setEnabled(!busy);
    _check->setLabel(busy ? tr("Please wait…") : tr("Check for updates"));
    _check->setEnabled(!busy);
    // A build without the release key checks nothing: its message says so.
    _check->setVisible(_updater.looksForUpdates());
    _message->setVisible(!_updater.message().isEmpty());
    _message->setText(_updater.message());
}

} // namespace zq
