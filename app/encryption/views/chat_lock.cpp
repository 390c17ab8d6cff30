/*
 * Shows a lock button while the manager reports the friend's chat as encrypted, and opens a sheet
 * with the security code on a click. The manager's changed signal drives refresh(), which does
 * nothing but set the visibility. The code is not stored here: openCode() asks for it at each
 * click, so the sheet shows the one valid at that moment.
 */
#include "app/encryption/views/chat_lock.h"

#include "app/encryption/e2ee.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zq {

ChatLock::ChatLock(E2ee *e2ee, QString friendId, QString friendName, QWidget *parent)
    : QToolButton(parent), _e2ee(e2ee), _friendId(std::move(friendId)), _friendName(std::move(friendName))
{
    const Theme &t = theme();
    setIcon(Icons::icon(Icon::lock, t.accent(), 18));
    setIconSize(QSize(18, 18));
    setAutoRaise(true);
    setToolTip(tr("End-to-end encrypted"));
    setAccessibleName(tr("End-to-end encrypted"));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, [this] { openCode(); });
    // The manager may be null; refresh() then keeps the lock hidden and openCode() returns at
    // once.
    if (_e2ee)
        connect(_e2ee, &E2ee::changed, this, &ChatLock::refresh);
    refresh();
}

ChatLock::~ChatLock() = default;

void ChatLock::refresh()
{
    // Hidden, it takes no space in the header's layout.
    setVisible(_e2ee && _e2ee->isEncryptedWith(_friendId));
}

void ChatLock::openCode()
{
    if (!_e2ee)
        return;
    const std::optional<QString> code = _e2ee->safetyCodeWith(_friendId);
    // There may be no code for this friend, and a hidden lock must not open a sheet either.
    if (!code || !isVisible())
        return;
    const Theme &t = theme();
    auto *sheet = new Sheet(this, tr("Security code with ") + _friendName);
    QLabel *text = sheet->addText(tr("Messages and sparks in this chat are end-to-end encrypted. To be extra sure, compare "
                                     "this code with the one on your friend’s screen, in person or on a call. If they "
                                     "match, nobody is in between."));
    text->setFont(t.font(TextStyle::note));
    auto *digits = new QLabel(*code, sheet->card());
    // Plain text keeps the label from reading the code as rich text.
    digits->setTextFormat(Qt::PlainText);
    digits->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = t.font(TextStyle::code);
    mono.setPixelSize(15);
    mono.setWeight(QFont::Normal);
    digits->setFont(mono);
    digits->setAccessibleName(tr("Security code"));
    // The layout adds its own spacing between the two labels, so the spacer holds only what is
    // missing to 14: with a body spacing of 8 it adds 6.
    sheet->body()->addSpacing(14 - sheet->body()->spacing());
    sheet->body()->addWidget(digits);
    sheet->addAction(Button::Kind::text, tr("Close"), Sheet::cancelled);
    sheet->open();
}

} // namespace zq
