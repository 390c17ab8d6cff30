/*
 * Builds a centred card with a title, an explanation, an error line and three buttons, and passes
 * each button press on as a signal. It acts on no press itself: whoever owns the prompt listens to
 * the signals and hands progress back through setMoving and setError. The error label doubles as
 * the stored error state, so error() reads the widget and there is no second copy to keep in step.
 */
#include "app/updater/views/tidy_prompt.h"

#include "app/ui/controls/button.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zq {

namespace {

QLabel *centred(const QString &text, TextStyle style, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, style, colour, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

TidyPrompt::TidyPrompt(const QString &title, const QString &explanation, const QString &action, QWidget *parent)
    : QWidget(parent), _actionText(action)
{
    const Theme &t = theme();
    setAccessibleName(title);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, t.window());
    setPalette(page);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(t.space.large, t.space.large, t.space.large, t.space.large);
    outer->addStretch(1);
    auto *card = new RoundedPanel(t.radius.card, t.card(), this);
    // A set width, and no alignment flag (which would size it by its plain size hint), so the
    // wrapped title and explanation get the height their lines need.
    card->setFixedWidth(440);
    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(card);
    middle->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);

    auto *column = new QVBoxLayout(card);
    const int pad = t.control.sheetPadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(t.space.medium);
    QLabel *heading = centred(title, TextStyle::title, t.ink(), card);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(centred(explanation, TextStyle::body, t.softInk(), card));
    // Starts empty and hidden, so error() gives none until setError is called with a text.
    _error = centred(QString(), TextStyle::small, t.danger(), card);
    _error->setAccessibleName(tr("Error"));
    _error->hide();
    column->addWidget(_error);

    _action = new Button(Button::Kind::filled, action, card);
    _notNow = new Button(Button::Kind::text, tr("Not now"), card);
    _never = new Button(Button::Kind::text, tr("Don’t ask again"), card);
    column->addWidget(_action, 0, Qt::AlignHCenter);
    column->addWidget(_notNow, 0, Qt::AlignHCenter);
    column->addWidget(_never, 0, Qt::AlignHCenter);
    connect(_action, &QAbstractButton::clicked, this, &TidyPrompt::actionPressed);
    connect(_notNow, &QAbstractButton::clicked, this, &TidyPrompt::notNowPressed);
    connect(_never, &QAbstractButton::clicked, this, &TidyPrompt::neverPressed);
}

void TidyPrompt::setMoving(bool moving)
{
    _moving = moving;
    // setLabel replaces the caller's wording, so _actionText keeps it for the way back from
    // moving.
    _action->setLabel(moving ? tr("Moving…") : _actionText);
    for (Button *button : {_action, _notNow, _never})
        button->setEnabled(!moving);
}

void TidyPrompt::setError(const std::optional<QString> &error)
{
    _error->setText(error.value_or(QString()));
    // Presence decides, not content: an empty string that is set still shows the line, and error()
    // then returns that empty string.
    _error->setVisible(error.has_value());
}

std::optional<QString> TidyPrompt::error() const
{
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // prompt or a parent is off screen, and a set error would then read as none.
    if (_error->isHidden())
        return std::nullopt;
    return _error->text();
}

} // namespace zq
