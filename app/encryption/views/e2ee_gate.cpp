/*
 * Covers the window while this device has to join the account's encryption, or while a new
 * recovery key waits to be saved. The constructor builds both steps once; from then on refresh()
 * derives the step from the manager's status and shows, hides and fills the parts. Button handlers
 * set a flag and refresh, start run(), or tell the manager, whose changed signal refreshes as
 * well. run() and askStartFresh() may outlast the gate, so they check a lifetime token before they
 * use its members again. Focus is taken from the widget below when the gate appears and given back
 * when it goes.
 */
#include "app/encryption/views/e2ee_gate.h"

#include "app/encryption/e2ee.h"
#include "app/encryption/views/code_box.h"
#include "app/encryption/views/friendly_crypto_error.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/spinner.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zq {

namespace {

// The result of the confirming button in askStartFresh(); any other result of that sheet counts as
// a refusal.
constexpr int startFreshAnswer = 1;

class LockMark : public QWidget {
public:
    explicit LockMark(QWidget *parent) : QWidget(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Icons::paint(painter, Icon::lock, QRectF(rect()), theme().accent());
    }
};

class Line : public QWidget {
public:
    explicit Line(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), theme().divider());
    }
};

QLabel *paragraph(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme().font(TextStyle::body));
    return label;
}

// Margins are zero because the card's own layout already pads its content; nested parts would
// otherwise be indented once per level.
QVBoxLayout *columnOf(QWidget *part)
{
    auto *column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme().space.medium);
    return column;
}

} // namespace

// Parts are only hidden and shown later, never rebuilt, so text typed in the key field survives a
// trip back to the link code. The final refresh() needs every widget pointer set, so it must stay
// last.
E2eeGate::E2eeGate(E2ee &e2ee, Timers *timers, QWidget *parent) : QWidget(parent), _e2ee(e2ee)
{
    const Theme &t = theme();
    setAccessibleName(tr("Encryption"));
    // Mouse events that the gate's children leave unhandled stop here instead of travelling on to
    // the parent window.
    setAttribute(Qt::WA_NoMousePropagation);
    if (parent) {
        // The gate lies over its parent without being in a layout, so it has to follow the
        // parent's size by itself; eventFilter() does that.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Transparent all the way down, so the backdrop shows around the card.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Made without a parent: setWidget() hands it to the scroll area, which owns it from then on.
    auto *space = new QWidget;
    space->setAutoFillBackground(false);
    scroll->setWidget(space);
    auto *rows = new QVBoxLayout(space);
    rows->setContentsMargins(t.control.sheetMargin, t.control.sheetMargin, t.control.sheetMargin, t.control.sheetMargin);
    rows->addStretch(1);
    auto *centre = new QHBoxLayout;
    rows->addLayout(centre);
    rows->addStretch(1);
    _card = new RoundedPanel(theme().radius.card, theme().card(), space);
    _card->setMaximumWidth(t.control.sheetWidth);
    centre->addStretch(1);
    // The sides weigh 1 each against 100 here, so the card gets nearly all the width of a narrow
    // window. Once it reaches its maximum width, the sides share the rest equally and keep it
    // centred.
    centre->addWidget(_card, 100);
    centre->addStretch(1);

    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(t.control.sheetPadding, t.control.sheetPadding, t.control.sheetPadding,
                               t.control.sheetPadding);
    column->setSpacing(t.space.large);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(t.space.small);
    titleRow->addWidget(new LockMark(_card), 0, Qt::AlignTop);
    _title = new QLabel(_card);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setFont(t.font(TextStyle::title));
    titleRow->addWidget(_title, 1);
    column->addLayout(titleRow);

    // The link step.
    _linkPart = new QWidget(_card);
    auto *link = columnOf(_linkPart);
    _codePart = new QWidget(_linkPart);
    auto *code = columnOf(_codePart);
    code->addWidget(paragraph(tr("Your chats are end-to-end encrypted. On a computer or iPad where you’re already signed in, "
                                 "open Settings → Account → Link a new device, and type this code:"),
                              _codePart));
    // No copy button, since the code is meant to be typed on another device. It starts empty and
    // refresh() fills it.
    _linkCode = new CodeBox(QString(), false, _codePart);
    code->addWidget(_linkCode);
    auto *waiting = new QHBoxLayout;
    waiting->setSpacing(t.space.small);
    waiting->addWidget(new Spinner(timers, t.control.smallSpinner, t.softInk(), _codePart));
    QLabel *waitingText = paragraph(tr("Waiting for your other device…"), _codePart);
    QPalette grey = waitingText->palette();
    grey.setColor(QPalette::WindowText, t.softInk());
    waitingText->setPalette(grey);
    waiting->addWidget(waitingText, 1);
    code->addLayout(waiting);
    _useKey = new Button(Button::Kind::text, tr("Use my recovery key instead"), _codePart);
    code->addWidget(_useKey, 0, Qt::AlignLeft);
    link->addWidget(_codePart);

    _keyPart = new QWidget(_linkPart);
    auto *key = columnOf(_keyPart);
    key->addWidget(paragraph(tr("Type the 24-letter recovery key you saved when you set up encryption."), _keyPart));
    TextField::Options keyOptions;
    keyOptions.capitals = true;
    keyOptions.showLabel = false;
    keyOptions.hint = QStringLiteral("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX");
    _keyField = new TextField(tr("Recovery key"), keyOptions, _keyPart);
    key->addWidget(_keyField);
    auto *keyActions = new QHBoxLayout;
    _back = new Button(Button::Kind::text, tr("Back"), _keyPart);
    keyActions->addWidget(_back);
    keyActions->addStretch(1);
    _unlock = new Button(Button::Kind::filled, tr("Unlock my chats"), _keyPart);
    keyActions->addWidget(_unlock);
    key->addLayout(keyActions);
    link->addWidget(_keyPart);

    _errorLine = new QLabel(_linkPart);
    _errorLine->setTextFormat(Qt::PlainText);
    _errorLine->setWordWrap(true);
    _errorLine->setFont(t.font(TextStyle::small));
    _errorLine->setAccessibleName(tr("Error"));
    QPalette red = _errorLine->palette();
    red.setColor(QPalette::WindowText, t.danger());
    _errorLine->setPalette(red);
    link->addWidget(_errorLine);
    link->addWidget(new Line(_linkPart));
    _footer = new QWidget(_linkPart);
    auto *footer = new QHBoxLayout(_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    _later = new Button(Button::Kind::text, tr("Later"), _footer);
    _fresh = new Button(Button::Kind::text, tr("I can’t do either: start fresh"), _footer);
    footer->addWidget(_later);
    footer->addWidget(_fresh);
    footer->addStretch(1);
    link->addWidget(_footer);
    column->addWidget(_linkPart);

    // The recovery step.
    _recoveryPart = new QWidget(_card);
    auto *recovery = columnOf(_recoveryPart);
    recovery->addWidget(paragraph(
        tr("Only you and your friends can read your messages and sparks. Not even Vimbo Zorli can.") +
            QStringLiteral("\n\n") +
            tr("Save this recovery key somewhere safe (a password manager or a note only you can see). You need it to "
               "read your chats on a new computer or iPad if none of your devices is nearby."),
        _recoveryPart));
    _recoveryCode = new CodeBox(QString(), true, _recoveryPart);
    recovery->addWidget(_recoveryCode);
    _savedBox = new QCheckBox(tr("I saved my recovery key"), _recoveryPart);
    _savedBox->setAccessibleName(tr("I saved my recovery key"));
    recovery->addWidget(_savedBox);
    auto *doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    _done = new Button(Button::Kind::filled, tr("Done"), _recoveryPart);
    doneRow->addWidget(_done);
    recovery->addLayout(doneRow);
    column->addWidget(_recoveryPart);

    setTabOrder(_savedBox, _done);

    connect(_useKey, &QAbstractButton::clicked, this, [this] {
        _recoveryMode = true;
        refresh();
    });
    connect(_back, &QAbstractButton::clicked, this, [this] {
        _recoveryMode = false;
        refresh();
    });
    connect(_unlock, &QAbstractButton::clicked, this, [this] { run(Action::recoveryKey); });
    connect(_later, &QAbstractButton::clicked, this, [this] {
        // Nothing in this class clears the flag again, so step() answers none from here on,
        // whatever the status becomes.
        _hidden = true;
        refresh();
    });
    connect(_fresh, &QAbstractButton::clicked, this, [this] { askStartFresh(); });
    connect(_savedBox, &QCheckBox::toggled, this, [this](bool ticked) {
        _saved = ticked;
        refresh();
    });
    // Nothing is hidden here: the gate leaves this step when the manager's status moves on and its
    // changed signal brings refresh().
    connect(_done, &QAbstractButton::clicked, this, [this] { _e2ee.recoveryKeySaved(); });
    connect(&_e2ee, &E2ee::changed, this, &E2eeGate::refresh);
    refresh();
}

// The token is ended first, so a coroutine still waiting stops before it touches the gate. The
// remembered widget may have died in the meantime; the QPointer is null then and the focus is left
// alone.
E2eeGate::~E2eeGate()
{
    _lifetime.end();
    if (_focusBelow)
        _focusBelow->setFocus(Qt::OtherFocusReason);
}

// The user's "Later" outranks the status. Of the statuses, just two ask for a step; the others,
// such as starting or ready, leave the gate hidden.
E2eeGate::Step E2eeGate::step() const
{
    if (_hidden)
        return Step::none;
    switch (_e2ee.status()) {
    case E2eeStatus::needsLink:
        return Step::link;
    case E2eeStatus::showRecoveryKey:
        return Step::recoveryKey;
    default:
        return Step::none;
    }
}

bool E2eeGate::showing() const
{
    return step() != Step::none;
}

// May run at any time and as often as needed: the widgets are set from the current state, while
// focus and signal depend on a comparison with the step shown last.
void E2eeGate::refresh()
{
    const Step now = step();
    const bool link = now == Step::link;
    _title->setText(link ? tr("Link this device to read your chats") : tr("Your chats are now end-to-end encrypted"));
    _linkPart->setVisible(link);
    _recoveryPart->setVisible(now == Step::recoveryKey);
    _codePart->setVisible(!_recoveryMode);
    _keyPart->setVisible(_recoveryMode);
    // The manager may not have a link code yet; the dots hold its place until a later change
    // brings one.
    _linkCode->setCode(_e2ee.linkCode().value_or(QStringLiteral("…")));
    _unlock->setLabel(_busy ? tr("Unlocking…") : tr("Unlock my chats"));
    _unlock->setEnabled(!_busy);
    // A failure of the action started here hides the manager's own error; run() clears it at the
    // next try, and the manager's text can show again.
    const std::optional<QString> error = _error ? _error : _e2ee.error();
    _errorLine->setText(error.value_or(QString()));
    _errorLine->setVisible(error.has_value());
    _fresh->setEnabled(!_busy);
    _recoveryCode->setCode(_e2ee.recoveryKey().value_or(QString()));
    // setChecked() emits toggled, whose handler calls refresh() again; comparing first means that
    // this happens only on a real difference.
    if (_savedBox->isChecked() != _saved)
        _savedBox->setChecked(_saved);
    _done->setEnabled(_saved);

    const bool wasShowing = _shown != Step::none;
    // Turning from the link code to the recovery key counts as a change although the step stays
    // link. A plain changed signal while the user types gives false, so the focus is not pulled
    // away from the field.
    const bool stepChanged = now != _shown || (link && _recoveryMode != _shownRecoveryMode);
    // Stored before the focus moves and before the signal goes out: focusFirst() reads _shown, and
    // a refresh() caused by a listener must compare with the new step.
    _shown = now;
    _shownRecoveryMode = _recoveryMode;
    if (now == Step::none) {
        // A gate that has shown no step can still be visible, for example when it was shown along
        // with its parent. It is hidden too, but without the signal, as showing() did not turn.
        if (wasShowing || isVisible()) {
            hide();
            if (_focusBelow)
                _focusBelow->setFocus(Qt::OtherFocusReason);
        }
        if (wasShowing)
            emit showingChanged();
        return;
    }
    if (!wasShowing) {
        QWidget *focus = QApplication::focusWidget();
        // Remembered only when the gate appears, not at a change between steps, where the focus is
        // already inside it. A widget of the gate itself is never kept, since it could not take
        // the focus back once hidden.
        _focusBelow = focus && !isAncestorOf(focus) ? focus : nullptr;
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        show();
        // Siblings may have been created or raised since the gate was made, so it goes on top each
        // time it appears.
        raise();
    }
    if (stepChanged)
        focusFirst();
    // Sent last, so listeners find the gate visible, in place and with its focus set.
    if (!wasShowing)
        emit showingChanged();
}

void E2eeGate::focusFirst()
{
    switch (_shown) {
    case Step::link:
        if (_recoveryMode)
            _keyField->edit()->setFocus(Qt::OtherFocusReason);
        else
            _useKey->setFocus(Qt::OtherFocusReason);
        break;
    case Step::recoveryKey:
        // Copying comes first; the tick never takes keys typed before the user turns to it.
        _recoveryCode->copyButton()->setFocus(Qt::OtherFocusReason);
        break;
    case Step::none:
        break;
    }
}

// Carries out both ways of getting keys without another device. A second call while one is running
// returns at once, so the two can't overlap. Success sets nothing but the busy flag: which step
// follows is up to the manager's status.
QCoro::Task<void> E2eeGate::run(Action action)
{
    if (_busy)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    _busy = true;
    _error.reset();
    refresh();
    E2ee &e2ee = _e2ee;
    // Taken before the wait, so the call works on the key as it was at the click, even if the
    // field is edited or the gate destroyed.
    const QString typed = _keyField->text();
    // Held outside the gate's members until the token has been checked; writing _error inside the
    // catch could reach a destroyed gate.
    std::optional<QString> failure;
    try {
        if (action == Action::recoveryKey)
            co_await e2ee.useRecoveryKey(typed);
        else
            co_await e2ee.startFresh();
    } catch (...) {
        failure = friendlyCryptoError(std::current_exception());
    }
    if (!alive.alive())
        co_return;
    if (failure)
        _error = failure;
    _busy = false;
    refresh();
}

QCoro::Task<void> E2eeGate::askStartFresh()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    auto *sheet = new Sheet(this, tr("Start fresh?"));
    sheet->addText(tr("Encrypted messages from before stay locked on every device. New messages work as normal, and "
                      "your friends will see that your security code changed."));
    sheet->addAction(Button::Kind::text, tr("Cancel"), Sheet::cancelled);
    sheet->addAction(Button::Kind::filled, tr("Start fresh"), startFreshAnswer);
    sheet->open();
    const int answer = co_await sheet->result();
    // The gate may have gone while the question was open, so the token is checked before the
    // answer leads to run().
    if (!alive.alive() || answer != startFreshAnswer)
        co_return;
    co_await run(Action::startFresh);
}

void E2eeGate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme().scrim());
}

void E2eeGate::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return presses "Done" in the recovery step and "Unlock my chats" while the key is being
        // typed. The link code view gives null, because there the user only waits. The test below
        // keeps Return from passing an unticked box or a running unlock, as both leave their
        // button disabled.
        Button *main = _shown == Step::recoveryKey ? _done : (_recoveryMode ? _unlock : nullptr);
        if (main && main->isEnabled() && main->isVisible())
            main->click();
    }
    event->accept(); // the gate is modal: nothing below sees the keys
}

void E2eeGate::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the backdrop swallows the pointer and never closes the gate
}

bool E2eeGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The base class returns false, so the parent still handles its own resize event after the
    // gate has followed it.
    return QWidget::eventFilter(watched, event);
}

} // namespace zq
