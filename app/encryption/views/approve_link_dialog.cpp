/*
 * Sends the code typed on an already linked device to the encryption manager for approval. Two
 * flags and an optional error text hold the dialog's state: approve() changes them and refresh()
 * sets the widgets from them, so a change shows only after a refresh. The approval is a coroutine
 * that may outlast the dialog, hence the lifetime token.
 */
#include "app/encryption/views/approve_link_dialog.h"

#include "app/encryption/e2ee.h"
#include "app/encryption/views/friendly_crypto_error.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zq {

ApproveLinkDialog::ApproveLinkDialog(QWidget *context, E2ee &e2ee)
    : Sheet(context, tr("Link a new device")), _e2ee(e2ee)
{
    const Theme &t = theme();
    _intro = addText(tr("Sign in on the new computer or iPad. It shows a code: type it here. Only link devices you own."));
    TextField::Options options;
    options.capitals = true;
    options.showLabel = false;
    options.hint = QStringLiteral("XXXX-XXXX-XX");
    _field = new TextField(tr("Code"), options, card());
    body()->addWidget(_field);
    _doneText = addText(tr("Done. Your new device can read your chats now."));
    _errorLine = addText({});
    _errorLine->setAccessibleName(tr("Error"));
    _errorLine->setFont(t.font(TextStyle::small));
    QPalette red = _errorLine->palette();
    red.setColor(QPalette::WindowText, t.danger());
    _errorLine->setPalette(red);
    _close = addAction(Button::Kind::text, tr("Cancel"), Sheet::cancelled);
    // Gives the sheet no answer, so a click leaves the dialog open for the approval to run and for
    // an error to show.
    _link = addAction(Button::Kind::filled, tr("Link"), std::nullopt);
    connect(_link, &QAbstractButton::clicked, this, [this] { approve(); });
    refresh();
}

ApproveLinkDialog::~ApproveLinkDialog()
{
    _lifetime.end();
}

void ApproveLinkDialog::refresh()
{
    _intro->setVisible(!_done);
    _field->setVisible(!_done);
    _doneText->setVisible(_done);
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    _close->setLabel(_done ? tr("Close") : tr("Cancel"));
    _link->setVisible(!_done);
    _link->setLabel(_busy ? tr("Linking…") : tr("Link"));
    _link->setEnabled(!_busy);
    // The field and "Link" are hidden by now, so the keyboard moves to the one button left; the
    // check avoids setting the focus twice.
    if (_done && !_close->hasFocus())
        _close->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> ApproveLinkDialog::approve()
{
    if (_busy || _done)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    _busy = true;
    _error.reset();
    refresh();
    // Copied before the wait: the field stays editable meanwhile, and edits must not change what
    // is being approved.
    const QString code = _field->text();
    // Kept in a local, since _error may be written only once the token shows that the dialog still
    // exists.
    std::optional<QString> failure;
    try {
        co_await _e2ee.approveLink(code);
    } catch (...) {
        failure = friendlyCryptoError(std::current_exception());
    }
    if (!alive.alive())
        co_return;
    _busy = false;
    if (failure)
        _error = failure;
    else
        _done = true;
    refresh();
}

} // namespace zq
