/*
 * Shows the state of encryption on this device in the settings, with buttons to link another
 * device and to see the recovery key. The card keeps no state of its own: refresh() and
 * paintEvent() read the manager, and its changed signal starts both. The status text is a label,
 * while the lock beside it is painted straight onto the card in space the label leaves free.
 */
#include "app/encryption/views/encryption_settings_card.h"

#include "app/encryption/e2ee.h"
#include "app/encryption/views/approve_link_dialog.h"
#include "app/encryption/views/code_box.h"
#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zq {

namespace {
// Shared by the label's margin and minimum height and by paintEvent(), so the text can't run under
// the lock.
constexpr int iconSize = 18;
}

EncryptionSettingsCard::EncryptionSettingsCard(E2ee &e2ee, QWidget *parent) : QWidget(parent), _e2ee(e2ee)
{
    const Theme &t = theme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _status = new QLabel(this);
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    _status->setFont(t.font(TextStyle::note));
    _status->setContentsMargins(iconSize + t.space.small, 0, 0, 0);
    _status->setMinimumHeight(iconSize);
    column->addWidget(_status);
    // The buttons wrap under each other in a narrow column rather than push it wider.
    auto *buttons = new FlowLayout(t.space.small, t.space.small);
    _link = new Button(Button::Kind::outlined, tr("Link a new device"), this);
    _link->setLineIcon(Icon::devices);
    _link->setCompact(true);
    _key = new Button(Button::Kind::outlined, tr("Show recovery key"), this);
    _key->setLineIcon(Icon::key);
    _key->setCompact(true);
    buttons->addWidget(_link);
    buttons->addWidget(_key);
    column->addLayout(buttons);
    // A new dialog for each click, so no typed code, error or finished state is left over from the
    // last one.
    connect(_link, &QAbstractButton::clicked, this, [this] { (new ApproveLinkDialog(this, _e2ee))->open(); });
    connect(_key, &QAbstractButton::clicked, this, &EncryptionSettingsCard::showRecoveryKey);
    connect(&_e2ee, &E2ee::changed, this, &EncryptionSettingsCard::refresh);
    refresh();
}

// Has no default case, so a compiler can warn when a new status is missing here; off leaves the
// switch for the text at the end.
QString EncryptionSettingsCard::statusText() const
{
    switch (_e2ee.status()) {
    case E2eeStatus::ready:
    case E2eeStatus::showRecoveryKey:
        return tr("On. Messages and sparks with friends who have updated are end-to-end encrypted.");
    case E2eeStatus::needsLink:
        return tr("This device is not linked yet, so encrypted messages are locked here.");
    case E2eeStatus::starting:
        return tr("Setting up…");
    case E2eeStatus::off:
        break;
    }
    return tr("Not available right now. Messages are sent over an encrypted connection.");
}

void EncryptionSettingsCard::refresh()
{
    _status->setText(statusText());
    _link->setVisible(_e2ee.ready());
    // The manager can be ready and yet hold no recovery key to show; the button is hidden in that
    // case.
    _key->setVisible(_e2ee.ready() && _e2ee.recoveryKey().has_value());
    // The lock's shape and colour depend on ready() but belong to no child widget, so the card has
    // to ask for its own repaint.
    update();
}

void EncryptionSettingsCard::showRecoveryKey()
{
    auto *sheet = new Sheet(this, tr("Your recovery key"));
    QLabel *text = sheet->addText(tr("Anyone with this key and your password can read your chats. Keep it private."));
    text->setFont(theme().font(TextStyle::note));
    sheet->body()->addWidget(new CodeBox(_e2ee.recoveryKey().value_or(QString()), true, sheet->card()));
    sheet->addAction(Button::Kind::text, tr("Close"), Sheet::cancelled);
    sheet->open();
}

void EncryptionSettingsCard::paintEvent(QPaintEvent *)
{
    const Theme &t = theme();
    QPainter painter(this);
    const bool on = _e2ee.ready();
    // Centres the lock on the label but counts at most 40 px of its height, so it stays near the
    // first lines of a long text. A label 18 px high gives an offset of 0, one of 34 gives 8, and
    // one of 60 counts as 40 and gives 11.
    const QRectF box(0, _status->geometry().top() + (qMin(_status->height(), 40) - iconSize) / 2.0, iconSize, iconSize);
    Icons::paint(painter, on ? Icon::lock : Icon::lockOpen, box, on ? t.accent() : t.softInk(), on);
}

} // namespace zq
