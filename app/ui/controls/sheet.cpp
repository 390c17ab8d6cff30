/*
 * Covers a window with a scrim and a centred card, and turns button presses, Escape and backdrop
 * clicks into one integer answer. These go through finish(), which stores the answer, hides the
 * sheet, emits answered() and resumes the coroutines parked in _waiting; the destructor does the
 * signalling and resuming if nothing finished the sheet before. Event filters on the parent and
 * the card lead to placeCard(), so the layer follows the window and the card follows its content.
 * Focus movement is worked out from the card's part of the focus chain.
 */
#include "app/ui/controls/sheet.h"

#include "app/ui/controls/rounded_panel.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace zq {

namespace {

// The card of the sheet: the surface colour with rounded corners.
bool takesTabFocus(const QWidget *widget)
{
    // A widget with a focus proxy is left out, since focus given to it would land on the proxy
    // instead. isVisible() also needs the ancestors shown, so nothing qualifies before the sheet
    // is open.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisible() &&
           !widget->focusProxy();
}

} // namespace

Sheet::Sheet(QWidget *context, const QString &title) : QWidget(context ? context->window() : nullptr)
{
    const Theme &t = theme();
    // An explicit hide keeps Qt from showing the sheet along with its parent; only open() brings
    // it up.
    hide();
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    if (parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
    _card = new RoundedPanel(theme().radius.card, theme().surface(), this);
    // A line shown or hidden later (an error, a done text) changes what the card must hold.
    _card->installEventFilter(this);
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(t.control.sheetPadding, t.control.sheetPadding, t.control.sheetPadding,
                               t.control.sheetPadding - t.space.tiny);
    column->setSpacing(t.space.large);
    _title = new QLabel(_card);
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setFont(t.font(TextStyle::title));
    column->addWidget(_title);
    _body = new QVBoxLayout;
    _body->setSpacing(t.space.medium);
    column->addLayout(_body);
    _actions = new QHBoxLayout;
    _actions->setSpacing(t.space.small);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right.
    _actions->addStretch(1);
    column->addLayout(_actions);
    setTitle(title);
}

Sheet::~Sheet()
{
    // A sheet taken away with its window answers as cancelled, so no one waits for it for ever.
    if (!_finished) {
        _finished = true;
        // Stored before wake(), because waiters read the answer through a pointer to this member
        // when they resume. The member still exists in the destructor's body.
        _answer = cancelled;
        emit answered(cancelled);
        wake();
    }
}

void Sheet::setTitle(const QString &title)
{
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
    setAccessibleName(title);
}

QLabel *Sheet::addText(const QString &text)
{
    auto *label = new QLabel(text, _card);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme().font(TextStyle::body));
    _body->addWidget(label);
    return label;
}

Button *Sheet::addAction(Button::Kind kind, const QString &label, std::optional<int> answer)
{
    auto *button = new Button(kind, label, _card);
    _actions->addWidget(button);
    if (answer) {
        const int value = *answer;
        connect(button, &QAbstractButton::clicked, this, [this, value] { finish(value); });
    }
    // The first filled button becomes the one Return presses, unless setMainButton() has already
    // chosen one; later filled buttons do not replace it.
    if (kind == Button::Kind::filled && !_main)
        _main = button;
    return button;
}

void Sheet::open()
{
    // Noted before the sheet takes the focus, so that finish() can give it back.
    _previousFocus = QApplication::focusWidget();
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    // The card is placed once the sheet has its final size, and focus comes after show() because
    // firstControl() accepts only visible widgets.
    placeCard();
    focusFirstControl();
}

void Sheet::finish(int answer)
{
    if (_finished)
        return;
    // Set before anything below can run other code, so a second finish() from a slot or a resumed
    // waiter returns at once.
    _finished = true;
    _answer = answer;
    hide();
    // The pointer is a QPointer and turns null if that widget was deleted while the sheet was
    // open.
    if (_previousFocus && _previousFocus->isVisible())
        _previousFocus->setFocus(Qt::OtherFocusReason);
    // Deferred, because finish() is often called from a button or key handler of this same sheet,
    // which must still exist when the call returns.
    deleteLater();
    emit answered(answer);
    wake();
}

void Sheet::wake()
{
    // The waiters hold a copy of the answer's address only until they resume, which is now.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(_waiting, {});
    // Each waiter runs right here until it next suspends or ends, before finish() returns.
    for (std::coroutine_handle<> handle : waiting)
        handle.resume();
}

QCoro::Task<int> Sheet::result()
{
    // If the sheet has already finished, the stored answer comes back without suspending;
    // otherwise the handle waits in _waiting. The local variable hides the method of the same
    // name, hence this->.
    const int answer = co_await this->answer();
    co_return answer;
}

QWidget *Sheet::firstControl() const
{
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the card and skips widgets outside it.
    for (QWidget *widget = _card->nextInFocusChain(); widget && widget != _card; widget = widget->nextInFocusChain()) {
        if (_card->isAncestorOf(widget) && takesTabFocus(widget))
            return widget;
    }
    return nullptr;
}

void Sheet::focusFirstControl()
{
    if (QWidget *first = firstControl())
        first->setFocus(Qt::TabFocusReason);
}

void Sheet::placeCard()
{
    const Theme &t = theme();
    const int margin = t.control.sheetMargin;
    // The wanted width, cut to the room between the margins. With a window 500 wide, a margin of
    // 24 and a card width of 600, the room is 452, so the card is 452 wide and starts at 24.
    const int width = qMin(_cardWidth > 0 ? _cardWidth : t.control.sheetWidth, qMax(0, this->width() - 2 * margin));
    // heightForWidth() is not positive when nothing in the layout wraps; the size hint then gives
    // the height.
    const int height = qMin(_card->layout()->heightForWidth(width) > 0 ? _card->layout()->heightForWidth(width)
                                                                      : _card->sizeHint().height(),
                            qMax(0, this->height() - 2 * margin));
    _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void Sheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme().scrim());
}

void Sheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (_cancellable)
            finish(cancelled);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (_main && _main->isEnabled() && _main->isVisible())
            _main->click();
        event->accept();
        return;
    }
    event->accept(); // a modal layer keeps its keys from the layers below
}

void Sheet::mousePressEvent(QMouseEvent *event)
{
    // A press inside the card arrives here too when no widget in it takes the press, so the
    // position is tested.
    if (!_card->geometry().contains(event->position().toPoint()) && _cancellable)
        finish(cancelled);
    event->accept();
}

bool Sheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeCard();
    }
    if (watched == _card && event->type() == QEvent::LayoutRequest && isVisible())
        placeCard();
    return QWidget::eventFilter(watched, event);
}

bool Sheet::focusNextPrevChild(bool next)
{
    QList<QWidget *> controls;
    for (QWidget *widget = _card->nextInFocusChain(); widget && widget != _card; widget = widget->nextInFocusChain()) {
        if (_card->isAncestorOf(widget) && takesTabFocus(widget))
            controls.append(widget);
    }
    // True even with nothing to focus, so Qt does not look for a control outside the sheet.
    if (controls.isEmpty())
        return true;
    const int at = controls.indexOf(QApplication::focusWidget());
    const int count = static_cast<int>(controls.size());
    // Adding count - 1 steps back without a negative remainder: with 3 controls, going back from 0
    // gives (0 + 2) % 3 = 2. Focus outside the list goes to the first control.
    const int to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    controls[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace zq
