/*
 * Asks for a name on a card over a dimmed layer and saves it through AppState. The state decides
 * whether the prompt shows: each changed signal runs _refresh(), which fills in the suggestion
 * once, updates the buttons and shows or hides the widget. save() checks the name, locks the
 * buttons and waits for the state to store it. Since the prompt can be destroyed during that wait,
 * a lifetime token guards everything after it.
 */
#include "app/intro/views/name_prompt.h"

#include "app/intro/name_suggestion.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/rounded_panel.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "zq_core/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zq {

namespace {

QLabel *plainLabel(const QString &text, TextStyle style, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme().font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QString nameKey()
{
    return QStringLiteral("name");
}

QString nameChosenKey()
{
    return QStringLiteral("nameChosen");
}

} // namespace

NamePrompt::NamePrompt(AppState &state, QWidget *parent) : QWidget(parent), _state(state)
{
    const Theme &t = theme();
    setAccessibleName(tr("Name prompt"));
    _card = new RoundedPanel(18, theme().surface(), this);
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(0);
    QLabel *title = plainLabel(tr("What should friends call you? ♡"), TextStyle::headline, t.ink(), _card);
    QFont semi = title->font();
    semi.setWeight(QFont::DemiBold);
    title->setFont(semi);
    column->addWidget(title);
    column->addSpacing(6);
    QLabel *note = plainLabel(tr("You can change it any time in Settings → Profile."), TextStyle::small, t.softInk(),
                              _card);
    QFont twelve = note->font();
    twelve.setPixelSize(12);
    note->setFont(twelve);
    column->addWidget(note);
    column->addSpacing(14);
    _name = new TextField(tr("Your name"), _card);
    column->addWidget(_name);
    // Hidden until there is a problem; a hidden label takes no room in the layout, so showing it
    // changes the card's height.
    _error = plainLabel(QString(), TextStyle::small, t.danger(), _card);
    QFont thirteen = _error->font();
    thirteen.setPixelSize(13);
    _error->setFont(thirteen);
    _error->setAccessibleName(tr("Error"));
    _error->setContentsMargins(0, 8, 0, 0);
    _error->hide();
    column->addWidget(_error);
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    _later = new Button(Button::Kind::text, tr("Later"), _card);
    _save = new Button(Button::Kind::filled, tr("Save"), _card);
    buttons->addWidget(_later);
    buttons->addWidget(_save);
    column->addLayout(buttons);

    // Cuts the text back to 32 graphemes as it is typed or pasted, so a joined emoji is kept or
    // dropped whole. Text within the limit is left alone, which keeps the cursor where it is.
    connect(_name, &TextField::edited, this, [this](const QString &text) {
        if (graphemeCount(text) > NameSuggestion::kMaxName)
            _name->setText(graphemeCut(text, NameSuggestion::kMaxName));
    });
    connect(_name, &TextField::submitted, this, [this] { save(); });
    connect(_save, &QAbstractButton::clicked, this, [this] { save(); });
    // Nothing is hidden here: the prompt goes away when the state reports a change and needsName()
    // is false.
    connect(_later, &QAbstractButton::clicked, this, [this] { _state.skipNamePrompt(); });
    connect(&_state, &AppState::changed, this, &NamePrompt::_refresh);
    // The state may already need a name, and no signal would tell of that.
    _refresh();
}

NamePrompt::~NamePrompt()
{
    // Tokens held by a waiting save() stop being alive, so it returns without touching the
    // destroyed prompt.
    _lifetime.end();
}

void NamePrompt::takeFocus()
{
    _name->edit()->setFocus(Qt::OtherFocusReason);
}

void NamePrompt::_refresh()
{
    const bool asking = _state.needsName();
    // The suggestion is filled in once per prompt, so later state changes can't overwrite what the
    // user has typed.
    if (asking && !_filled) {
        _filled = true;
        _name->setText(NameSuggestion::suggest(_state.snapshot()->profile.name()));
    }
    _save->setLabel(_saving ? tr("Saving…") : tr("Save"));
    _save->setEnabled(!_saving);
    _later->setEnabled(!_saving);
    // Read before setVisible() so that focus is taken only when the prompt appears. Otherwise each
    // state change would pull the focus back to the field.
    const bool wasVisible = isVisible();
    setVisible(asking);
    if (asking) {
        raise();
        _placeCard();
        if (!wasVisible)
            _name->edit()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> NamePrompt::save()
{
    // The disabled button doesn't cover the Enter key, which calls save() too; this stops a second
    // request while one is under way.
    if (_saving)
        co_return;
    const QString name = _name->text().trimmed();
    if (const std::optional<QString> problem = NameSuggestion::problem(name)) {
        _error->setText(*problem);
        _error->show();
        // The message adds height, so the card has to grow and be centred again.
        _placeCard();
        co_return;
    }
    _saving = true;
    _error->hide();
    _refresh();
    // Must be taken before the wait; afterwards the object that hands it out may be gone.
    const LifetimeGuard::Token alive = _lifetime.token();
    QJsonObject changes;
    changes.insert(nameKey(), name);
    // Goes in the same request as the name, so both are handed to the state together.
    changes.insert(nameChosenKey(), true);
    const bool saved = co_await _state.saveProfile(changes);
    // Has to come before any use of a member, as even _saving may no longer exist.
    if (!alive.alive())
        co_return;
    _saving = false;
    if (!saved) {
        // Prefers the state's own message and falls back to a general one if it has none.
        _error->setText(_state.error().value_or(tr("Could not save your name.")));
        _error->show();
    }
    // Unlocks the buttons after success or failure and, if a name is still needed, makes room for
    // the message.
    _refresh();
}

void NamePrompt::_placeCard()
{
    // Leaves at least 16 free on either side: a prompt 300 wide gives a card of at most 268.
    const int width = qMin(kCardWidth, qMax(0, this->width() - 32));
    const int height = _card->layout()->hasHeightForWidth() ? _card->layout()->heightForWidth(width)
                                                             : _card->sizeHint().height();
    _card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void NamePrompt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _placeCard();
}

void NamePrompt::mousePressEvent(QMouseEvent *event)
{
    // The barrier ignores taps: nothing below it is reached, and nothing closes the prompt.
    event->accept();
}

void NamePrompt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x47));
    // The card's shadow: black at alpha 0x40, 8 down, blurred by 24, drawn as soft rings.
    const QRectF card = QRectF(_card->geometry()).translated(0, 8);
    // Twelve filled shapes lie on top of each other, the largest first, each at alpha 64 / 12 = 5
    // in whole numbers. The outermost edge gets one layer and the middle all twelve, so the shadow
    // darkens inwards to nearly 0x40. The card is a child widget and is painted over it
    // afterwards.
    for (int i = 12; i >= 1; --i) {
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i, i, i), 18 + i, 18 + i);
        painter.fillPath(ring, QColor(0, 0, 0, 0x40 / 12));
    }
}

} // namespace zq
