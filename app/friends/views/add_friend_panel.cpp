/*
 * Builds the add-friend panel's widgets once and then keeps them in step with the central state
 * and the panel's own AddFriendModel. Edits in the search field go to the model, and the Add
 * buttons start its coroutines. A changed signal from the model or the state leads to _refresh(),
 * which also rebuilds the hit rows. The panel's coroutines hold a lifetime token across their
 * awaits, because the panel may be gone when the answer comes. showAddFriend() wraps the panel in
 * a sheet, and _editHandle() opens a further sheet for changing the handle.
 */
#include "app/friends/views/add_friend_panel.h"

#include "app/avatars/views/avatar_image.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/elided_label.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/spinner.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>

namespace zq {

namespace {

// The results area keeps this height however many hits there are, so the rows below it do not jump
// while the user types; longer lists scroll.
constexpr int kHitsHeight = 220;
// The answer a sheet finishes with once the handle is saved. _editHandle() awaits the answer but
// does not look at its value.
constexpr int kSaved = 1;

QString handleText(const std::optional<QString> &handle)
{
    return handle ? *handle : QStringLiteral("…");
}

} // namespace

// Lays out the rows from top to bottom, connects the signals and only then asks for the handle, so
// a change signalled by that request already finds the panel listening. The closing _refresh()
// gives the empty labels their first texts.
AddFriendPanel::AddFriendPanel(AppState &state, Timers &timers, QWidget *parent)
    : QWidget(parent), _state(state), _model(state, timers)
{
    const Theme &t = theme();
    setAccessibleName(tr("Add a friend"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.small);

    auto *linkRow = new QHBoxLayout;
    auto *linkText = new QVBoxLayout;
    linkText->setSpacing(2);
    linkText->addWidget(plainLabel(tr("Your friend link"), TextStyle::small, t.softInk(), this));
    // A long link is cut with an ellipsis beside its copy button; "Copy link" copies it whole.
    auto *link = new ElidedLabel(this);
    link->setFont(t.font(TextStyle::label));
    // Held as a plain QLabel pointer although the object is an ElidedLabel. _refresh() casts it
    // back with static_cast, so no other kind of label may be put here.
    _link = link;
    _link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _link->setAccessibleName(tr("Your friend link"));
    linkText->addWidget(_link);
    // The stretch of 1 gives the spare width to the text, which leaves the button at the end of
    // the row.
    linkRow->addLayout(linkText, 1);
    _copyLink = new Button(Button::Kind::filled, tr("Copy link"), this);
    _copyLink->setCompact(true);
    linkRow->addWidget(_copyLink);
    column->addLayout(linkRow);

    auto *idRow = new QHBoxLayout;
    auto *idText = new QVBoxLayout;
    idText->setSpacing(2);
    idText->addWidget(plainLabel(tr("Your Vimbo ID"), TextStyle::small, t.softInk(), this));
    _handle = plainLabel(QString(), TextStyle::label, t.ink(), this);
    QFont bold = _handle->font();
    bold.setBold(true);
    _handle->setFont(bold);
    _handle->setAccessibleName(tr("Your Vimbo ID"));
    idText->addWidget(_handle);
    idRow->addLayout(idText, 1);
    _copy = new Button(Button::Kind::outlined, tr("Copy"), this);
    _copy->setCompact(true);
    _copy->setLineIcon(Icon::copy);
    _change = new Button(Button::Kind::outlined, tr("Change"), this);
    _change->setCompact(true);
    idRow->addWidget(_copy);
    idRow->addWidget(_change);
    column->addLayout(idRow);
    column->addSpacing(t.space.small);

    auto *searchRow = new QHBoxLayout;
    TextField::Options searchOptions;
    searchOptions.compact = true;
    searchOptions.showLabel = false;
    _search = new TextField(tr("Search your friend's Vimbo ID"), searchOptions, this);
    searchRow->addWidget(_search, 1);
    _ring = new Spinner(nullptr, t.control.smallSpinner, t.accent(), this);
    _ring->setAccessibleName(tr("Searching"));
    searchRow->addWidget(_ring);
    column->addLayout(searchRow);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedHeight(kHitsHeight);
    // Made without a parent because setWidget() below hands it over to the scroll area, which then
    // owns it.
    auto *area = new QWidget;
    area->setAutoFillBackground(false);
    auto *areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    _empty = plainLabel(QString(), TextStyle::small, t.softInk(), area);
    _empty->setWordWrap(true);
    _empty->setAccessibleName(tr("Search note"));
    areaColumn->addWidget(_empty);
    _hits = new QWidget(area);
    _hitRows = new QVBoxLayout(_hits);
    _hitRows->setContentsMargins(0, 0, 0, 0);
    _hitRows->setSpacing(t.space.tiny);
    areaColumn->addWidget(_hits);
    areaColumn->addStretch(1);
    scroll->setWidget(area);
    // After setWidget, which turns the fill on: the results sit on the panel's own ground.
    area->setAutoFillBackground(false);
    column->addWidget(scroll);

    _message = plainLabel(QString(), TextStyle::small, t.danger(), this);
    _message->setWordWrap(true);
    _message->setAccessibleName(tr("Message"));
    column->addWidget(_message);
    column->addWidget(divider(this));

    auto *otherRow = new QHBoxLayout;
    TextField::Options otherOptions;
    otherOptions.compact = true;
    otherOptions.showLabel = false;
    _other = new TextField(tr("Or their email, invite code or friend link"), otherOptions, this);
    otherRow->addWidget(_other, 1);
    _add = new Button(Button::Kind::outlined, tr("Add"), this);
    _add->setCompact(true);
    _add->setAccessibleName(tr("Add typed"));
    otherRow->addWidget(_add);
    column->addLayout(otherRow);
    // Room to spare goes below the panel, not between its rows.
    column->addStretch(1);

    connect(_copyLink, &QAbstractButton::clicked, this, [this] {
        // The handle is dereferenced below, so a click without one has to end here, even though
        // _refresh() also disables the button in that case.
        if (!_state.handle())
            return;
        QGuiApplication::clipboard()->setText(AddFriendModel::linkCopyText(*_state.handle()));
        say(this, tr("Link copied. Send it to a friend."));
    });
    connect(_copy, &QAbstractButton::clicked, this, [this] {
        if (!_state.handle())
            return;
        QGuiApplication::clipboard()->setText(AddFriendModel::idCopyText(*_state.handle()));
        say(this, tr("Copied. Send it to a friend."));
    });
    connect(_change, &QAbstractButton::clicked, this, [this] { _editHandle(); });
    connect(_search, &TextField::edited, &_model, &AddFriendModel::typed);
    connect(_other, &TextField::submitted, this, [this] { _addOther(); });
    connect(_add, &QAbstractButton::clicked, this, [this] { _addOther(); });
    // The model reports search and outcome changes, the state reports the handle and whether it is
    // busy. Both lead to the same full refresh, so neither needs to know which widgets it affects.
    connect(&_model, &AddFriendModel::changed, this, &AddFriendPanel::_refresh);
    connect(&_state, &AppState::changed, this, &AddFriendPanel::_refresh);

    // Nothing here waits for the handle: the panel appears at once with "…" in its place, and a
    // later changed signal from the state refreshes it.
    if (!_state.handle())
        _state.loadHandle();
    _refresh();
    _search->edit()->setFocus(Qt::OtherFocusReason);
}

AddFriendPanel::~AddFriendPanel()
{
    // Ended before the members go, so _addOther() or _editHandle() resuming later finds a dead
    // token and leaves the widgets alone.
    _lifetime.end();
}

// Sets the changing widgets from the current model and state without relying on what they showed
// before, so it may run after any change and as often as needed. Without a handle the two copy
// buttons and "Change" are off, since there is nothing to copy or edit yet.
void AddFriendPanel::_refresh()
{
    const std::optional<QString> &handle = _state.handle();
    static_cast<ElidedLabel *>(_link)->setFullText(handle ? AddFriendModel::friendLink(*handle) : QStringLiteral("…"));
    _handle->setText(handle ? QStringLiteral("@") + handleText(handle) : QStringLiteral("…"));
    _copyLink->setEnabled(handle.has_value());
    _copy->setEnabled(handle.has_value());
    _change->setEnabled(handle.has_value());
    _ring->setVisible(_model.searching());
    _add->setEnabled(!_state.busy());
    // The note and the hits take turns. With hits the note is empty and hidden; without them it is
    // also hidden while a search of 3 letters or more is running, because emptyLine() then returns
    // an empty text.
    const bool none = _model.results().isEmpty();
    _empty->setText(none ? _model.emptyLine() : QString());
    _empty->setVisible(none && !_empty->text().isEmpty());
    _message->setText(_model.message().value_or(QString()));
    _message->setVisible(_model.message().has_value());
    _rebuildHits();
}

// Replaces all rows with new ones made from the model's results. It runs on each refresh, so the
// rows also follow a change of the busy state or of a hit's trailing state.
void AddFriendPanel::_rebuildHits()
{
    const Theme &t = theme();
    while (QLayoutItem *item = _hitRows->takeAt(0)) {
        // Later: the row's own button may be the one whose press brought this rebuild.
        if (QWidget *widget = item->widget()) {
            // deleteLater() leaves the old row in _hits until the event loop runs again, so it is
            // hidden now to keep it from showing among the new rows.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() passes the layout item to the caller. Deleting the item frees only that and not
        // the row widget, which is dealt with above.
        delete item;
    }
    // New rows' buttons would come last on the Tab walk: they follow the search field above them.
    QWidget *before = _search->edit();
    for (const PersonResult &hit : _model.results()) {
        auto *row = new QWidget(_hits);
        row->setAccessibleName(AddFriendModel::hitTitle(hit));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, t.space.tiny, 0, t.space.tiny);
        line->setSpacing(t.space.medium);
        // The person as they look, made of the hit's id, name and avatar.
        line->addWidget(new AvatarImage(Profile(QJsonObject{{QStringLiteral("id"), hit.id()},
                                                             {QStringLiteral("name"), hit.name()},
                                                             {QStringLiteral("avatar"), hit.avatar()}}),
                                        44, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // Long names end in an ellipsis, so the answer at the end always shows.
        for (const auto &[text, style, colour] : {std::tuple{AddFriendModel::hitTitle(hit), TextStyle::label, t.ink()},
                                                  std::tuple{AddFriendModel::hitSubtitle(hit), TextStyle::small, t.softInk()}}) {
            texts->addWidget(ElidedLabel::styled(text, style, colour, row));
        }
        line->addLayout(texts, 1);
        // Only a hit that can still be added gets a button; the other three states are plain
        // labels with nothing to press.
        switch (_model.trailing(hit)) {
        case AddFriendModel::Trailing::friends:
            line->addWidget(plainLabel(tr("Friends"), TextStyle::small, t.softInk(), row));
            break;
        case AddFriendModel::Trailing::requested:
            line->addWidget(plainLabel(tr("Requested"), TextStyle::small, t.softInk(), row));
            break;
        case AddFriendModel::Trailing::sent:
            line->addWidget(plainLabel(tr("Sent ✓"), TextStyle::small, t.success(), row));
            break;
        case AddFriendModel::Trailing::add: {
            auto *add = new Button(Button::Kind::filled, tr("Add"), row);
            add->setCompact(true);
            add->setEnabled(!_state.busy());
            // Copied for the lambda, because hit refers into the model's result list, which a
            // later search replaces.
            const QString handle = hit.handle();
            connect(add, &QAbstractButton::clicked, this, [this, handle] { _model.add(handle); });
            line->addWidget(add);
            // Each new button is placed right after the one before it. With two hits that can be
            // added, Tab goes from the search field to the first "Add" and then to the second.
            QWidget::setTabOrder(before, add);
            before = add;
            break;
        }
        }
        _hitRows->addWidget(row);
    }
    _hits->setVisible(!_model.results().isEmpty());
}

// Runs for the "Add" button as well as for submitting the field. When the model reports failure
// the text stays, so the user can correct it and try again.
QCoro::Task<void> AddFriendPanel::_addOther()
{
    const LifetimeGuard::Token alive = _lifetime.token();
    // Here empty means that the field is to be emptied: true after a successful add, false for
    // blank input or an error.
    const bool empty = co_await _model.addOther(_other->text());
    if (alive.alive() && empty)
        _other->clear();
}

namespace {

// "Save" of the Vimbo ID sheet: closes it when the relay took the handle, else shows why not.
QCoro::Task<void> saveHandle(QPointer<Sheet> sheet, AppState &state, TextField *field, QLabel *note)
{
    // Taken before the await, so later typing does not change what is sent. As in the people
    // search only the first "@" is dropped, so "@anna" goes out as "anna".
    QString typed = field->text();
    const qsizetype at = typed.indexOf(u'@');
    if (at >= 0)
        typed.remove(at, 1);
    const std::optional<QString> refusal = co_await state.setHandle(typed);
    // During the await the sheet may have been deleted, which turns the QPointer null, or answered
    // with "Cancel". The note sits on the sheet's card, so it must not be touched after that.
    if (!sheet || sheet->finished())
        co_return;
    if (!refusal) {
        sheet->finish(kSaved);
        co_return;
    }
    note->setText(*refusal);
    // The note begins as a grey hint about the allowed characters. After the first refusal it
    // holds the reason in the danger colour, and it keeps that colour for further tries.
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, theme().danger());
    note->setPalette(palette);
}

} // namespace

// Shows the sheet for changing the handle and waits until it is answered. Saving runs separately
// in saveHandle(), which may be tried several times, since a refusal leaves the sheet open.
QCoro::Task<void> AddFriendPanel::_editHandle()
{
    const Theme &t = theme();
    QPointer<Sheet> sheet = new Sheet(this, tr("Your Vimbo ID"));
    auto *row = new QHBoxLayout;
    row->addWidget(plainLabel(QStringLiteral("@"), TextStyle::bodyLarge, t.softInk(), sheet->card()));
    TextField::Options options;
    options.compact = true;
    options.showLabel = false;
    auto *field = new TextField(tr("Your Vimbo ID"), options, sheet->card());
    field->setText(_state.handle().value_or(QString()));
    row->addWidget(field, 1);
    sheet->body()->addLayout(row);
    QLabel *note = plainLabel(tr("3 to 20 letters, numbers, dots or underscores"), TextStyle::small, t.softInk(),
                              sheet->card());
    note->setWordWrap(true);
    note->setAccessibleName(tr("Vimbo ID note"));
    sheet->body()->addWidget(note);
    sheet->addAction(Button::Kind::text, tr("Cancel"), Sheet::cancelled);
    // Given no answer of its own, unlike "Cancel", because saveHandle() decides after the relay's
    // reply whether the sheet finishes.
    Button *save = sheet->addAction(Button::Kind::filled, tr("Save"), std::nullopt);
    // The lambda captures the state and not the panel, so a save under way does not depend on the
    // panel still being there. The state must outlive both.
    AppState &state = _state;
    connect(save, &QAbstractButton::clicked, sheet.data(), [sheet, &state, field, note] { saveHandle(sheet, state, field, note); });
    sheet->open();
    field->edit()->setFocus(Qt::OtherFocusReason);
    const LifetimeGuard::Token alive = _lifetime.token();
    co_await sheet->answer();
    // Refreshes after "Cancel" too, as the answer is not examined, but not once the panel itself
    // has been destroyed during the wait.
    if (alive.alive())
        _refresh();
}

QCoro::Task<void> showAddFriend(QWidget *context, AppState &state, Timers &timers)
{
    // Without a context there is no window to lie over, so the call completes at once and shows
    // nothing.
    if (!context || !context->window())
        co_return;
    auto *sheet = new Sheet(context, QObject::tr("Add a friend"));
    // The panel is a child of the sheet's card and goes away with it. It keeps references to state
    // and timers, so both must last until then.
    auto *panel = new AddFriendPanel(state, timers, sheet->card());
    sheet->body()->addWidget(panel);
    sheet->addAction(Button::Kind::text, QObject::tr("Close"), Sheet::cancelled);
    sheet->open();
    // The constructor asked for the focus before the sheet was opened, so it is given again here
    // to a line edit inside the panel.
    panel->findChild<QLineEdit *>()->setFocus(Qt::OtherFocusReason);
    co_await sheet->answer();
}

} // namespace zq
