/*
 * Covers its area with a dimming layer and centres a card on it that offers a release and follows
 * its installation. The updater's change signal and the root view's permission both lead to
 * refresh, which fills the texts, chooses the buttons and shows or hides the whole widget. Placing
 * the card comes last, because its height depends on those texts. The buttons only call the
 * updater; the card itself changes when the updater reports back.
 */
#include "app/settings/views/update_prompt.h"

#include "app/ui/controls/button.h"
#include "app/ui/controls/focus_hold.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/controls/spinner.h"
#include "app/ui/theme.h"
#include "zq_updater/updater.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zq {

namespace {

// The card: the surface colour with rounded corners.
QLabel *plainLabel(QWidget *parent, TextStyle style, const QColor &colour, const QString &text = {})
{
    auto *label = new QLabel(text, parent);
    // Notes and error messages appear literally, so any markup in them is not interpreted.
    label->setTextFormat(Qt::PlainText);
    // Wrapping makes the label's height depend on its width, which is what place asks the card's
    // layout for.
    label->setWordWrap(true);
    label->setFont(theme().font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

void setColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

UpdatePrompt::UpdatePrompt(Updater &updater, Timers *timers, QWidget *parent) : QWidget(parent), _updater(updater)
{
    const Theme &t = theme();
    // An explicit hide keeps the prompt down when the parent is shown; only refresh brings it up.
    hide();
    // Mouse events that nothing here handles stop at this layer instead of passing on to the
    // parent.
    setAttribute(Qt::WA_NoMousePropagation);
    new FocusHold(this); // the keyboard stays on this card while it shows
    // The cover is in no layout, so it learns of the parent's new size through eventFilter.
    if (parent)
        parent->installEventFilter(this);

    _card = new RoundedPanel(theme().radius.card, theme().card(), this);
    _card->setAccessibleName(tr("Update available"));
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(t.control.sheetPadding, t.control.sheetPadding, t.control.sheetPadding, t.control.sheetPadding);
    column->setSpacing(t.space.medium);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(t.space.small);
    auto *sparkle = new QLabel(QStringLiteral("✨"), _card);
    QFont emoji = t.font(TextStyle::title);
    emoji.setFamilies({t.emojiFamily});
    sparkle->setFont(emoji);
    titleRow->addWidget(sparkle);
    titleRow->addWidget(plainLabel(_card, TextStyle::title, t.ink(), tr("A little update is ready ♡")), 1);
    column->addLayout(titleRow);

    _versions = plainLabel(_card, TextStyle::small, t.ink());
    QFont bold = _versions->font();
    bold.setBold(true);
    _versions->setFont(bold);
    column->addWidget(_versions);
    _notes = plainLabel(_card, TextStyle::body, t.softInk());
    column->addWidget(_notes);
    column->addWidget(plainLabel(_card, TextStyle::small, t.softInk(), tr("Your saved account and chats stay on this device.")));

    _progress = new QWidget(_card);
    auto *progressRow = new QHBoxLayout(_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(t.space.small);
    _spinner = new Spinner(timers, t.control.smallSpinner, t.accent(), _progress);
    progressRow->addWidget(_spinner, 0, Qt::AlignVCenter);
    _progressText = plainLabel(_progress, TextStyle::body, t.ink());
    progressRow->addWidget(_progressText, 1);
    column->addWidget(_progress);
    _status = plainLabel(_card, TextStyle::body, t.ink());
    column->addWidget(_status);
    column->addWidget(plainLabel(_card, TextStyle::caption, t.softInk(), tr("Or update later from Settings → App updates.")));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(t.space.small);
    buttons->addStretch(1);
    _later = new Button(Button::Kind::text, tr("Later"), _card);
    _update = new Button(Button::Kind::filled, tr("Update now"), _card);
    _close = new Button(Button::Kind::text, tr("Close"), _card);
    _retry = new Button(Button::Kind::filled, tr("Try again"), _card);
    // All four buttons share the row, and refresh decides which of them are seen.
    for (Button *button : {_later, _update, _close, _retry}) {
        button->setAccessibleName(button->label());
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    // Later and Close do the same, as do Update now and Try again: the first of each pair belongs
    // to the offer, the second to the state after an error.
    connect(_later, &QAbstractButton::clicked, this, [this] { _updater.dismissPrompt(); });
    connect(_close, &QAbstractButton::clicked, this, [this] { _updater.dismissPrompt(); });
    connect(_update, &QAbstractButton::clicked, this, [this] { _updater.install(); });
    connect(_retry, &QAbstractButton::clicked, this, [this] { _updater.install(); });
    connect(&_updater, &Updater::changed, this, &UpdatePrompt::refresh);
    // Runs last, since it touches the labels and buttons made above.
    refresh();
}

bool UpdatePrompt::shown() const
{
    return _allowed && _updater.prompt().has_value();
}

void UpdatePrompt::setAllowed(bool allowed)
{
    _allowed = allowed;
    refresh();
}

void UpdatePrompt::setArea(std::optional<QRect> area)
{
    // While the prompt is hidden the area is only stored, and it takes effect when the prompt is
    // shown.
    _area = area;
    place();
}

void UpdatePrompt::refresh()
{
    const Theme &t = theme();
    // Without a prompt the old texts stay, which does not show because the widget is hidden then.
    if (const std::optional<Release> &release = _updater.prompt()) {
        _versions->setText(tr("Vimbo Zorli ") + release->version + tr(" · you have ") + _updater.version());
        _notes->setText(release->notes);
        _notes->setVisible(!release->notes.isEmpty());
    }
    // While busy without an error, the progress row shows and Later and Update now stay visible
    // but disabled. An error once idle shows the status line with Close, and adds Try again and
    // the danger colour only if the updater counts it as failed.
    const bool busy = _updater.busy();
    const std::optional<QString> &error = _updater.error();
    _progress->setVisible(busy);
    _progressText->setText(_updater.message());
    _status->setVisible(!busy && error.has_value());
    _status->setText(error.value_or(QString()));
    setColour(_status, _updater.failed() ? t.danger() : t.ink());
    _later->setVisible(!error);
    _update->setVisible(!error);
    _later->setEnabled(!busy);
    _update->setEnabled(!busy);
    _close->setVisible(error.has_value());
    _retry->setVisible(error.has_value() && _updater.failed());
    _retry->setEnabled(!busy);

    const bool show = shown();
    if (show != isVisible())
        setVisible(show);
    // Repeated on each refresh while shown: raising keeps the cover above its siblings, and
    // changed texts can change the card's height.
    if (show) {
        raise();
        place();
    }
}

void UpdatePrompt::place()
{
    // Hidden, it waits: laying the card out measures its text and loads its fonts, work that would
    // otherwise run on every resize of the window from the program's start. Showing places it.
    if (isHidden())
        return;
    // A new size comes back here through resizeEvent. That inner call sets the same geometry
    // again, which causes no further resize, so it ends there.
    if (parentWidget())
        setGeometry(_area.value_or(parentWidget()->rect()));
    const int margin = theme().control.sheetMargin;
    // The card takes its full width if the margins allow it: with a margin of 20, a cover 1000
    // wide gives 470 and one 400 wide gives 360. A cover smaller than its margins gives 0, not a
    // negative width.
    const int width = std::max(0, std::min(cardWidth, this->width() - 2 * margin));
    _card->setFixedWidth(width);
    // The height the wrapped texts need at this width, but no more than the cover leaves between
    // its margins.
    const int height = std::min(_card->layout()->heightForWidth(width), std::max(0, this->height() - 2 * margin));
    _card->setFixedHeight(std::max(height, 0));
    _card->move((this->width() - width) / 2, (this->height() - _card->height()) / 2);
}

bool UpdatePrompt::eventFilter(QObject *watched, QEvent *event)
{
    // A set area does not follow the parent's size; it changes only through setArea. The event
    // itself still goes on to the parent.
    if (watched == parentWidget() && event->type() == QEvent::Resize && !_area)
        place();
    return QWidget::eventFilter(watched, event);
}

void UpdatePrompt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at about 28 %: dims the app without hiding it.
    painter.fillRect(rect(), QColor(0, 0, 0, 71));
}

void UpdatePrompt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace zq
