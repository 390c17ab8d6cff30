/*
 * Shows one form that changes its fields, links and button wording with the current mode, and
 * sends what was typed to the central state. Links change the mode through follow, and submit
 * moves on to a code mode when the state's answer calls for one; both go through setMode, which
 * ends in refresh. refresh derives the visibility, labels, busy look and error from the mode and
 * the state, so no widget carries a state of its own. The operations are coroutines that may
 * outlive the screen, so those that change the mode afterwards check a lifetime token first.
 */
#include "app/views/account_screen.h"

#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "zq_core/assets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

// Applied only when an account is created. Signing in passes a password of any length on to the
// state.
const int minimumPassword = 8;

// A thin line with a word in its middle.
class WordDivider : public QWidget {
public:
    WordDivider(QString word, QWidget *parent) : QWidget(parent), _word(std::move(word))
    {
        setFont(theme().font(TextStyle::small));
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme &t = theme();
        QPainter painter(this);
        // The gap is the word plus a margin on both sides. In a widget 400 wide with a gap of 60,
        // the lines run from 0 to 170 and from 230 to 400.
        const int wordWidth = fontMetrics().horizontalAdvance(_word) + 2 * t.space.medium;
        const int middle = height() / 2;
        painter.setPen(QPen(t.divider(), 1));
        painter.drawLine(0, middle, (width() - wordWidth) / 2, middle);
        painter.drawLine((width() + wordWidth) / 2, middle, width(), middle);
        painter.setPen(t.softInk());
        painter.drawText(rect(), Qt::AlignCenter, _word);
    }

private:
    QString _word;
};

// Colours the text through the label's own palette, so the colour is fixed when the label is made.
QLabel *centredLabel(QWidget *parent, TextStyle style, const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(theme().font(style));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

QPixmap foxPicture(int height)
{
    const QImage picture(findAsset(QStringLiteral("characters/fox.png")));
    // A missing or unreadable picture gives an empty pixmap. The label that shows it has a fixed
    // height, so the layout stays the same.
    if (picture.isNull())
        return {};
    // Made at twice the size, so it stays sharp on a dense screen.
    QImage scaled = picture.scaledToHeight(height * 2, Qt::SmoothTransformation);
    // Without the ratio the picture would be laid out at double size. For a height of 120 the
    // image has 240 rows of pixels and takes up 120.
    scaled.setDevicePixelRatio(2);
    return QPixmap::fromImage(scaled);
}

} // namespace

AccountScreen::AccountScreen(AppState &state, Timers *timers, QWidget *parent) : QWidget(parent), _state(state)
{
    Q_UNUSED(timers);
    const Theme &t = theme();
    t.apply(this);
    setAutoFillBackground(true);
    setAccessibleName(tr("Sign in"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(t.space.page, t.space.page, t.space.page, t.space.page);
    auto *columnWidget = new QWidget(page);
    columnWidget->setMaximumWidth(t.control.pageColumn);
    centre->addStretch(1);
    // The stretches of 1, 100 and 1 give the column nearly the whole width until it reaches its
    // maximum; beyond that the two sides share what is left and keep it centred.
    centre->addWidget(columnWidget, 100);
    centre->addStretch(1);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.medium);
    column->addStretch(1);

    auto *fox = new QLabel(columnWidget);
    fox->setAlignment(Qt::AlignCenter);
    fox->setPixmap(foxPicture(120));
    fox->setFixedHeight(120);
    column->addWidget(fox);

    QLabel *title = centredLabel(columnWidget, TextStyle::headline, t.ink());
    title->setText(QStringLiteral("vimbo zorli"));
    column->addWidget(title);
    _subtitle = centredLabel(columnWidget, TextStyle::bodyLarge, t.softInk());
    column->addWidget(_subtitle);
    column->addSpacing(t.space.small);

    _email = new TextField(tr("Email"), columnWidget);
    // The hints shape on-screen keyboards; the screen does not check the address itself.
    _email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(_email);
    TextField::Options secret;
    secret.secret = true;
    _password = new TextField(tr("Password"), secret, columnWidget);
    column->addWidget(_password);
    _code = new TextField(tr("6-digit code"), columnWidget);
    _code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(_code);

    _error = new QLabel(columnWidget);
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setFont(t.font(TextStyle::note));
    QPalette red = _error->palette();
    red.setColor(QPalette::WindowText, t.danger());
    _error->setPalette(red);
    _error->setAccessibleName(tr("Error"));
    column->addWidget(_error);

    // Made without a label, as refresh sets the wording for the mode before the constructor ends.
    _main = new Button(Button::Kind::filled, QString(), columnWidget);
    column->addWidget(_main);
    _or = new WordDivider(tr("or"), columnWidget);
    column->addWidget(_or);
    _google = new Button(Button::Kind::outlined, QString(), columnWidget);
    _google->setLetterIcon(QStringLiteral("G"), t.accent());
    column->addWidget(_google);

    _forgot = new Button(Button::Kind::text, tr("Forgot your password? Email me a code"), columnWidget);
    _create = new Button(Button::Kind::text, tr("New here? Create an account"), columnWidget);
    _haveAccount = new Button(Button::Kind::text, tr("I already have an account"), columnWidget);
    _back = new Button(Button::Kind::text, tr("Back to sign in"), columnWidget);
    // All four links are in the layout from the start, and refresh shows the ones that fit the
    // mode. Hidden widgets take no room in a layout.
    for (Button *link : {_forgot, _create, _haveAccount, _back})
        column->addWidget(link, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // One chain serves every mode, because Tab passes over hidden fields: with the password mode
    // it goes from e-mail to password to the main button.
    setTabOrder(_email->edit(), _password->edit());
    setTabOrder(_password->edit(), _code->edit());
    setTabOrder(_code->edit(), _main);
    setTabOrder(_main, _google);

    connect(_main, &QAbstractButton::clicked, this, [this] { submit(); });
    // Enter in the password or code field does the same as the main button, so submit has to guard
    // against running twice by itself.
    connect(_password, &TextField::submitted, this, [this] { submit(); });
    connect(_code, &TextField::submitted, this, [this] { submit(); });
    connect(_email, &TextField::edited, this, [this] { refresh(); });
    connect(_google, &QAbstractButton::clicked, this, [this] { google(); });
    connect(_forgot, &QAbstractButton::clicked, this, [this] { follow(Mode::codeSend); });
    connect(_create, &QAbstractButton::clicked, this, [this] { follow(Mode::create); });
    connect(_haveAccount, &QAbstractButton::clicked, this, [this] { follow(Mode::signIn); });
    connect(_back, &QAbstractButton::clicked, this, [this] { follow(Mode::signIn); });
    connect(&_state, &AppState::changed, this, &AccountScreen::refresh);
    refresh();
}

AccountScreen::~AccountScreen()
{
    // Ends the tokens of operations still waiting, so that a late answer does not call setMode on
    // a destroyed screen.
    _lifetime.end();
}

QString AccountScreen::subtitleOf(Mode mode, const QString &email)
{
    switch (mode) {
    case Mode::signIn:
        return tr("Welcome back");
    case Mode::create:
        return tr("Create your account");
    case Mode::codeSend:
        return tr("Email me a sign-in code");
    case Mode::confirm:
    case Mode::codeEnter:
        // Only the shown text is trimmed; submit passes the address on as it was typed.
        return tr("We sent a code to ") + email.trimmed() + QStringLiteral(".");
    }
    // Reached only by a value outside the enum, since the switch returns for each mode.
    return {};
}

QString AccountScreen::mainLabelOf(Mode mode)
{
    switch (mode) {
    case Mode::signIn:
    case Mode::codeEnter:
        return tr("Sign in");
    case Mode::create:
        return tr("Create account");
    case Mode::confirm:
        return tr("Confirm");
    case Mode::codeSend:
        return tr("Send me a code");
    }
    return {};
}

void AccountScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show places the focus, so hiding and showing the window again leaves it where
    // the user had it.
    if (!_focused) {
        _focused = true;
        _email->edit()->setFocus(Qt::OtherFocusReason);
    }
}

void AccountScreen::refresh()
{
    // The two flags sort the modes: signIn and create ask for a password, confirm and codeEnter
    // for a code, and codeSend for neither, which leaves it with the e-mail field alone.
    const bool withPassword = _mode == Mode::signIn || _mode == Mode::create;
    const bool withCode = _mode == Mode::confirm || _mode == Mode::codeEnter;
    _subtitle->setText(subtitleOf(_mode, _email->text()));
    _email->setVisible(withPassword || _mode == Mode::codeSend);
    _password->setVisible(withPassword);
    _code->setVisible(withCode);
    const std::optional<QString> &error = _state.error();
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    _main->setLabel(mainLabelOf(_mode));
    _main->setBusy(_state.busy());
    // Google is offered only beside the password form, and only if the state has been given a way
    // to sign in with it. The divider follows the same flag, so it does not stand alone.
    const bool google = withPassword && static_cast<bool>(_state.googleSignIn);
    _or->setVisible(google);
    _google->setVisible(google);
    _google->setLabel(_mode == Mode::create ? tr("Sign up with Google") : tr("Continue with Google"));
    _google->setEnabled(!_state.busy());
    _forgot->setVisible(_mode == Mode::signIn);
    _create->setVisible(_mode == Mode::signIn);
    _haveAccount->setVisible(_mode == Mode::create);
    // Shown in the three modes without a password. In create, the link for people who have an
    // account leads back instead.
    _back->setVisible(!withPassword);
}

void AccountScreen::follow(Mode mode)
{
    // Cleared first, so an error from the mode being left does not appear under the new one.
    _state.clearError();
    setMode(mode);
}

void AccountScreen::setMode(Mode mode)
{
    // Read before refresh, which may hide the focused field and so move the focus away. With no
    // focus widget at all the answer is false, and focus elsewhere is not taken.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    _mode = mode;
    refresh();
    // The focus goes to the first field of the new mode rather than to nowhere.
    if (hadFocus) {
        // isVisibleTo asks whether the field would show if the screen did, so the choice holds
        // even while the screen is hidden. codeSend gives the e-mail field, confirm the code
        // field.
        TextField *first = _email->isVisibleTo(this) ? _email : _code;
        first->edit()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> AccountScreen::submit()
{
    // Enter in a field would submit again while an operation runs; the state refuses that with no
    // error, which must not read as "the code was sent".
    if (_state.busy())
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    AppState &state = _state;
    // The texts are copied before the first wait, so the whole operation works with what stood in
    // the fields at the press.
    const QString email = _email->text();
    const QString password = _password->text();
    const QString code = _code->text();
    switch (_mode) {
    case Mode::signIn:
        co_await state.signIn(email, password);
        co_return;
    case Mode::create: {
        // Too short a password ends here with an error and signUp is not called.
        if (password.size() < minimumPassword) {
            state.showError();
            co_return;
        }
        const bool entered = co_await state.signUp(email, password);
        // Three outcomes: entered needs nothing more here, an error stays on show in this mode,
        // and neither of the two means that the mailed code is still to be typed. The token comes
        // first, as a successful sign-up may take the screen away.
        if (alive.alive() && !entered && !state.error())
            setMode(Mode::confirm);
        co_return;
    }
    case Mode::confirm:
        // The e-mail field is hidden in this mode but keeps its text, which is the address the
        // code belongs to.
        co_await state.verify(email, code);
        co_return;
    case Mode::codeSend: {
        const bool sent = co_await state.sendLoginCode(email);
        // A failed sending stays in this mode, so the address can be corrected and sent again.
        if (alive.alive() && sent)
            setMode(Mode::codeEnter);
        co_return;
    }
    case Mode::codeEnter:
        co_await state.verifyLoginCode(email, code);
        co_return;
    }
}

QCoro::Task<void> AccountScreen::google()
{
    // Ignores a press while another operation runs, as submit does.
    if (_state.busy())
        co_return;
    co_await _state.signInWithGoogle();
}

} // namespace zq
