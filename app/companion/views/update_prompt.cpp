/*
 * Shows a card in the bottom right corner while the updater holds a release to prompt about, and
 * hides the whole widget otherwise. The constructor and the updater's changed signal both run
 * refresh, which fills in the version, places the card and raises the prompt.
 */
#include "app/companion/views/update_prompt.h"

#include "app/ui/controls/settings_card.h"
#include "app/ui/theme.h"
#include "app/updater/updater.h"

#include <QLabel>

namespace zq {

UpdatePrompt::UpdatePrompt(Updater *updater, QWidget *parent)
    : QWidget(parent), _updater(updater)
{
    setAccessibleName(tr("Update prompt"));
    auto *card = new SettingsCard(tr("A little update is ready ♡"), {}, this);
    _card = card;
    _version = new QLabel(card);
    _version->setTextFormat(Qt::PlainText);
    _version->setFont(theme().font(TextStyle::body));
    card->addWidget(_version);
    if (_updater)
        connect(_updater, &Updater::changed, this, &UpdatePrompt::refresh);
    refresh();
}

bool UpdatePrompt::offering() const
{
    return _updater && _updater->promptRelease().has_value();
}

void UpdatePrompt::refresh()
{
    if (!offering()) {
        hide();
        return;
    }
    _version->setText(tr("Version %1 is ready to install.").arg(_updater->promptRelease()->version));
    _card->adjustSize();
    // A new version text can change the card's size without resizing this widget, so placement and
    // mask are redone by hand; the handler ignores its event, so null will do.
    resizeEvent(nullptr);
    show();
    raise();
}

void UpdatePrompt::resizeEvent(QResizeEvent *)
{
    // Bottom right, clear of the edges.
    const int margin = theme().control.sheetMargin;
    const QSize size = _card->sizeHint().expandedTo(QSize(320, 0));
    _card->setGeometry(width() - size.width() - margin, height() - size.height() - margin, size.width(), size.height());
    // Only the card takes the pointer; the page around it stays usable.
    setMask(_card->geometry());
}

} // namespace zq
