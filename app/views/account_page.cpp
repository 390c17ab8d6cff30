/*
 * Builds a scrolling column of settings cards and runs the two slow account operations, the
 * password change and the deletion, as coroutines. Edits in the password fields and changes of the
 * central state both lead to refresh, which works out the e-mail text and the update button
 * afresh. Each coroutine takes a lifetime token before it first waits, because the page can be
 * destroyed meanwhile. After a wait it touches members only if the token is still alive, or else
 * works from locals copied beforehand.
 */
#include "app/views/account_page.h"

#include "app/encryption/views/encryption_settings_card.h"
#include "app/ui/controls/flow_layout.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/confirm_dialog.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/settings_card.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "app/views/devices_card.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {
// Compared with QString::size, which counts UTF-16 units: seven plain letters are too few and
// eight are enough, while an emoji outside the basic plane counts as two.
const int minimumPassword = 8;
}

AccountPage::AccountPage(AppState &state, E2ee *e2ee, Prefs *prefs, const Clock &clock, QWidget *parent)
    : QWidget(parent), _state(state), _prefs(prefs)
{
    const Theme &t = theme();
    setAccessibleName(tr("Account"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport, which lets the wrapped note and the flowing
    // buttons rearrange instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(t.space.big, t.space.big, t.space.big, t.space.big);
    column->setSpacing(t.space.large);

    if (e2ee) {
        auto *encryption = new SettingsCard(tr("End-to-end encryption"), {}, page);
        encryption->addWidget(new EncryptionSettingsCard(*e2ee, encryption));
        column->addWidget(encryption);
    }

    auto *signedIn = new SettingsCard(tr("Signed in as"), {}, page);
    _email = new QLabel(signedIn);
    // The address is shown letter for letter; a label left to detect the format could read markup
    // in it.
    _email->setTextFormat(Qt::PlainText);
    _email->setFont(t.font(TextStyle::bodyLarge));
    _email->setAccessibleName(tr("Signed in as"));
    signedIn->addWidget(_email);
    auto *note = new QLabel(tr("Your profile and chats belong to this account.") + QLatin1Char(' ') +
                                tr("Sign in on another computer to find them again") + QLatin1Char('.'),
                            signedIn);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(t.font(TextStyle::small));
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, t.softInk());
    note->setPalette(grey);
    signedIn->addWidget(note);
    column->addWidget(signedIn);

    column->addWidget(new DevicesCard(state, clock, page));

    auto *password = new SettingsCard(tr("Change password"), {}, page);
    // One set of options serves both password fields. Their own labels are off, as the card's
    // title already says what they are for.
    TextField::Options secret;
    secret.secret = true;
    secret.compact = true;
    secret.showLabel = false;
    _newPassword = new TextField(tr("New password (8+ characters)"), secret, password);
    _confirmation = new TextField(tr("Confirm new password"), secret, password);
    password->addWidget(_newPassword);
    password->addWidget(_confirmation);
    _update = new Button(Button::Kind::filled, tr("Update password"), password);
    password->content()->addWidget(_update, 0, Qt::AlignLeft);
    column->addWidget(password);

    auto *leave = new SettingsCard(tr("Leave"), {}, page);
    // The two buttons wrap onto two lines where the page is narrow, so the card never runs wider than it.
    auto *buttons = new FlowLayout(12, 12);
    auto *signOut = new Button(Button::Kind::outlined, tr("Sign out of this computer"), leave);
    auto *remove = new Button(Button::Kind::outlined, tr("Delete account…"), leave);
    remove->setDanger(true);
    buttons->addWidget(signOut);
    buttons->addWidget(remove);
    leave->addLayout(buttons);
    column->addWidget(leave);
    column->addStretch(1);

    // Either field can make or break the match, so both edits recompute the button.
    connect(_newPassword, &TextField::edited, this, &AccountPage::refresh);
    connect(_confirmation, &TextField::edited, this, &AccountPage::refresh);
    connect(_update, &QAbstractButton::clicked, this, [this] { updatePassword(); });
    connect(signOut, &QAbstractButton::clicked, this, [this] { _state.signOut(); });
    connect(remove, &QAbstractButton::clicked, this, [this] { deleteAccount(); });
    connect(&_state, &AppState::changed, this, &AccountPage::refresh);
    refresh();
}

AccountPage::~AccountPage()
{
    // Ends the tokens held by waiting coroutines, so that they return before they use a member of
    // the destroyed page.
    _lifetime.end();
}

// The account id is part of the key, so accounts on one computer keep separate entries: the id
// "u42" gives "zorli.chat.u42".
QString AccountPage::zorliChatKey(const QString &accountId)
{
    return QStringLiteral("zorli.chat.") + accountId;
}

void AccountPage::refresh()
{
    const std::optional<Snapshot> &snapshot = _state.snapshot();
    // With no snapshot, or a profile without an e-mail, the line is emptied rather than left
    // showing an earlier account.
    _email->setText(snapshot ? snapshot->profile.email().value_or(QString()) : QString());
    const QString typed = _newPassword->text();
    _update->setLabel(_updating ? tr("Updating…") : tr("Update password"));
    // Needs all three: no change running, at least eight units, and an exact match. "abcdefgh"
    // typed twice enables the button; "abcdefg" typed twice does not.
    _update->setEnabled(!_updating && typed.size() >= minimumPassword && _confirmation->text() == typed);
}

QCoro::Task<void> AccountPage::updatePassword()
{
    if (_updating)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Set before the first wait and shown at once by refresh, so a second press finds the button
    // disabled and the check above stops any other call.
    _updating = true;
    refresh();
    const bool changed = co_await _state.changePassword(_newPassword->text());
    if (!alive.alive())
        co_return;
    _updating = false;
    // After a failure both fields keep their text, so the user can try again without retyping.
    if (changed) {
        _newPassword->clear();
        _confirmation->clear();
    }
    // After a success both fields are empty, and zero is below the minimum, so the button ends up
    // disabled.
    refresh();
    say(this, changed ? tr("Your password was updated.")
                      : _state.error().value_or(tr("Could not update your password.")));
}

QCoro::Task<void> AccountPage::deleteAccount()
{
    const QString body = tr("This permanently deletes from our servers: your profile and character, your own pictures, "
                            "every friendship and friend request, your circles, and all chats and sparks.") +
                         QLatin1Char(' ') + tr("Zorli chats on this computer are removed too.") + QLatin1Char(' ') +
                         tr("This cannot be undone.");
    const LifetimeGuard::Token alive = _lifetime.token();
    const bool confirmed = co_await confirmDialog(this, tr("Delete my account"), body, tr("Delete your account?"));
    // The token is checked as well as the answer, since the page can go away while the dialog is
    // open.
    if (!alive.alive() || !confirmed)
        co_return;
    // Read before the deletion signs out, which takes this page away.
    AppState &state = _state;
    Prefs *prefs = _prefs;
    const std::optional<AccountSession> &session = state.auth().session();
    // Copied as a string because the session reference points into the state, and the deletion
    // ends that session.
    const QString accountId = session ? session->userId : QString();
    const bool deleted = co_await state.deleteAccount();
    // Runs without a token check, as it uses only locals and a static method. A failed deletion
    // keeps the local chats, and an empty id is skipped because it would name the bare prefix
    // instead of an account's entry.
    if (deleted && prefs && !accountId.isEmpty())
        prefs->remove(zorliChatKey(accountId));
}

} // namespace zq
