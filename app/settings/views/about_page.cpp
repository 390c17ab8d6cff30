/*
 * Builds the help page once, as three cards in a column, and afterwards changes only the title of
 * the first. That title carries the version, which _refresh() writes at the end of construction
 * and again whenever the updater reports a change. The questions come from a static list, each
 * becoming an expandable entry, and the policy buttons pass their addresses to the link opener.
 */
#include "app/settings/views/about_page.h"

#include "app/services/link_opener.h"
#include "app/settings/maker_addresses.h"
#include "app/settings/views/update_settings_card.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/expandable.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/theme.h"
#include "zq_updater/updater.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zq {

namespace {

// The text is set as plain, since a label otherwise guesses from the content whether it is rich
// text. The label has no parent yet; the constructor hands it straight to an Expandable.
QLabel *answer(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme().font(TextStyle::body));
    label->setContentsMargins(0, 0, 0, theme().space.small);
    return label;
}

} // namespace

// The list is built anew on each call, so tr() uses the translation installed at that moment. A
// page already built keeps the texts it was given.
QList<std::pair<QString, QString>> AboutPage::questions()
{
    return {
        {tr("How do AFK, DND and Work mode differ?"),
         tr("AFK tells friends you are away. Do not disturb silences incoming interruptions while chats sync. Work mode "
            "also hides all desktop avatars, sounds and sparks on this computer.")},
        {tr("What does Resting mean?"),
         tr("Your friend is offline, paused, or has hidden their online status. No last-seen time is shared.")},
        {tr("What is Pause sharing?"),
         tr("It pauses sending and receiving direct greetings. Chat history stays. Use Do not disturb or Work mode if you "
            "want messages to keep arriving quietly.")},
        {tr("What is Reduce motion?"), tr("It limits character motion and shows sparks as a still scene.")},
        {tr("How do Partner mode and pinning work?"),
         tr("Partner mode privately unlocks couple greetings for a friend. Pinning keeps a chat at the top of your list. "
            "Neither choice is announced to the other person.")},
        {tr("How do birthday outfits work?"),
         tr("Save a month and day in Settings → Profile. On that date your character wears a party hat. Your birth date "
            "itself is not shared.")},
        // The picture wizard lives in the studio.
        {tr("How do I make my own character?"),
         tr("Open Studio → Make with AI. Describe your character, copy the ready-made prompt into any AI image tool, then "
            "upload the picture it makes. We tidy it up so it moves nicely.")},
        {tr("How do I update?"),
         tr("The app checks for a new version when it opens and offers it in a popup. You can also check any time in "
            "Settings → About.")},
        // Moments are sealed end to end with friends whose apps can open them.
        {tr("Does the app work when closed?"),
         tr("Keep the app running to receive messages. Messages sent while you are offline wait until you reconnect. "
            "Messages use HTTPS. Messages and sparks with friends who have updated are end-to-end encrypted.")},
    };
}

// The updater may be null, while the link opener is held by reference and used at click time, so
// it has to live as long as the page can be clicked.
AboutPage::AboutPage(Updater *updater, LinkOpener &links, std::function<void(QWidget *)> replayIntro, QWidget *parent)
    : QWidget(parent), _updater(updater), _links(links)
{
    const Theme &t = theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.large);

    // The title stays empty here because _refresh() fills it in. The card is made even without an
    // updater, as it is then the place where the build's own version is shown.
    _updates = new SettingsCard(QString(), QString(), this);
    if (_updater)
        _updates->addWidget(new UpdateSettingsCard(*_updater, _updates));
    column->addWidget(_updates);

    auto *faq = new SettingsCard(tr("Frequently asked questions"), QString(), this);
    auto *replay = new Button(Button::Kind::outlined, tr("Show the intro again"), faq);
    replay->setCompact(true);
    replay->setLineIcon(Icon::play);
    auto *replayRow = new QHBoxLayout;
    replayRow->addWidget(replay);
    replayRow->addStretch(1);
    faq->addLayout(replayRow);
    // The callback is copied into the handler, so it outlives the constructor's argument. An empty
    // one makes the click do nothing.
    connect(replay, &QAbstractButton::clicked, this, [this, replayIntro] {
        if (replayIntro)
            replayIntro(this);
    });
    for (const auto &[question, text] : questions())
        faq->addWidget(new Expandable(question, answer(text), false, faq));
    column->addWidget(faq);

    auto *policies = new SettingsCard(tr("Policies and contact"), QString(), this);
    auto *row = new FlowLayout(t.space.small, t.space.tiny);
    row->addWidget(link(tr("Privacy"), MakerAddresses::privacyPage()));
    row->addWidget(link(tr("Terms"), MakerAddresses::termsPage()));
    // The shown address and the link both come from contactEmail(), so the button cannot name one
    // address and open another.
    row->addWidget(link(tr("Contact:") + QLatin1Char(' ') + MakerAddresses::contactEmail(), MakerAddresses::contactLink()));
    policies->addLayout(row);
    column->addWidget(policies);
    column->addStretch(1);

    // This runs after the card exists, since _refresh() writes to it. The direct call sets the
    // first title, which would otherwise wait for the updater's next change.
    if (_updater)
        connect(_updater, &Updater::changed, this, &AboutPage::_refresh);
    _refresh();
}

Button *AboutPage::link(const QString &label, const QUrl &address)
{
    auto *button = new Button(Button::Kind::text, label, this);
    button->setCompact(true);
    // The address is captured by value, as the argument is often a temporary that is gone before
    // the click.
    connect(button, &QAbstractButton::clicked, this, [this, address] { _links.open(address); });
    return button;
}

void AboutPage::_refresh()
{
    const QString version = _updater ? _updater->version() : QCoreApplication::applicationVersion();
    // A build without a version (a test) shows no dangling separator.
    _updates->setTitle(version.isEmpty() ? tr("App updates") : tr("App updates · ") + version);
}

} // namespace zq
