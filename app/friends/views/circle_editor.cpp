/*
 * Edits the name and members of a circle inside a sheet and saves them through the central state.
 * showCircleEditor makes the sheet and the editor and waits for the answer. Typing goes through
 * _limit, ticks go straight into _chosen, and both come together in save. _saving marks a save
 * under way: it locks the buttons through _refresh and turns away a second call. The sheet is
 * finished only after a successful save, so a failure leaves the editor open with everything as
 * entered.
 */
#include "app/friends/views/circle_editor.h"

#include "app/friends/circle_summary.h"
#include "app/avatars/views/avatar_image.h"
#include "app/state/app_state.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/plain_label.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "zq_core/text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

constexpr int kSaved = 1;
constexpr int kListHeight = 200;

} // namespace

// Belongs to the sheet's card through its parent, so it lives no longer than the sheet.
CircleEditor::CircleEditor(AppState &state, std::optional<FriendCircle> circle, Sheet *sheet)
    : QWidget(sheet->card()), _state(state), _circle(std::move(circle)), _sheet(sheet)
{
    const Theme &t = theme();
    setAccessibleName(tr("Circle editor"));
    setFixedWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(t.space.small);

    _name = new TextField(tr("Circle name"), this);
    column->addWidget(_name);
    _counter = plainLabel(QString(), TextStyle::caption, t.softInk(), this);
    _counter->setAlignment(Qt::AlignRight);
    _counter->setAccessibleName(tr("Name counter"));
    column->addWidget(_counter);

    QLabel *who = plainLabel(tr("Who is in it?"), TextStyle::label, t.ink(), this);
    QFont semi = who->font();
    semi.setWeight(QFont::DemiBold);
    who->setFont(semi);
    column->addWidget(who);

    const QList<Profile> friends = _state.friends();
    if (_circle) {
        // Ids are kept in upper case here and in the ticks below, so the same person matches
        // however the id was written. A member who is not among the friends gets no row, but stays
        // in this set and is passed on when saving.
        for (const QString &member : _circle->members())
            _chosen.insert(member.toUpper());
    }
    if (friends.isEmpty())
        column->addWidget(plainLabel(tr("Add some friends first."), TextStyle::small, t.softInk(), this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMaximumHeight(kListHeight);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const Profile &person : friends) {
        const QString name = graphemeCut(_state.displayName(person), CircleSummary::kMaxPersonName);
        const QString id = person.id().toUpper();
        auto *line = new QHBoxLayout;
        auto *tick = new QCheckBox(list);
        tick->setAccessibleName(name);
        // Set before the handler is connected, so filling in the list does not write back to the
        // set.
        tick->setChecked(_chosen.contains(id));
        connect(tick, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                _chosen.insert(id);
            else
                _chosen.remove(id);
        });
        line->addWidget(tick);
        QLabel *label = plainLabel(name, TextStyle::body, t.ink(), list);
        // Lets a long name shrink with the row instead of forcing the list wider than its area,
        // which has no horizontal scroll bar.
        label->setMinimumWidth(1);
        line->addWidget(label, 1);
        line->addWidget(new AvatarImage(person, 30, list));
        rows->addLayout(line);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->setVisible(!friends.isEmpty());
    column->addWidget(scroll);

    _error = plainLabel(QString(), TextStyle::small, t.danger(), this);
    _error->setWordWrap(true);
    _error->setAccessibleName(tr("Error"));
    _error->hide();
    column->addWidget(_error);

    sheet->body()->addWidget(this);
    _cancel = sheet->addAction(Button::Kind::text, tr("Cancel"), Sheet::cancelled);
    // No answer code here: save must check the name and wait for the state first, and then
    // finishes the sheet itself.
    _save = sheet->addAction(Button::Kind::filled, tr("Save"), std::nullopt);
    connect(_save, &QAbstractButton::clicked, this, [this] { save(); });
    connect(_name, &TextField::edited, this, [this] { _limit(); });

    // Comes after both buttons are made, because an edit leads through _limit to _refresh, which
    // uses them.
    _name->setText(_circle ? CircleSummary::name(*_circle) : QString());
    _refresh();
}

CircleEditor::~CircleEditor()
{
    _lifetime.end();
}

// Cuts the name back after each edit and updates the counter, whether or not anything was cut.
void CircleEditor::_limit()
{
    // The same count as the check: UTF-16 units, never half of a pair.
    const QString typed = _name->text();
    const QString kept = utf16Cut(typed, CircleSummary::kMaxName);
    if (kept != typed) {
        // Setting the text moves the cursor, so it is put back. With a limit of 32, a letter typed
        // at position 5 of a full name makes 33 units; the last one is dropped and the cursor
        // stays at 6. It is held to the new length in case the cut fell before it.
        const int cursor = qMin(_name->edit()->cursorPosition(), static_cast<int>(kept.size()));
        _name->setText(kept);
        _name->edit()->setCursorPosition(cursor);
    }
    _refresh();
}

void CircleEditor::_refresh()
{
    _counter->setText(QStringLiteral("%1/%2").arg(_name->text().size()).arg(CircleSummary::kMaxName));
    _save->setLabel(_saving ? tr("Saving…") : tr("Save"));
    _save->setEnabled(!_saving);
    _cancel->setEnabled(!_saving);
}

// Checks the name, locks the editor, waits for the state, then closes the sheet or shows the
// error.
QCoro::Task<void> CircleEditor::save()
{
    if (_saving)
        co_return;
    const QString own = CircleSummary::ownId(_state);
    // A bad name returns before _saving is set, so the buttons stay usable.
    if (const std::optional<QString> problem = CircleSummary::nameProblem(_name->text())) {
        _error->setText(*problem);
        _error->show();
        co_return;
    }
    _saving = true;
    _error->hide();
    _refresh();
    QStringList chosen(_chosen.begin(), _chosen.end());
    // A set has no fixed order; sorting makes the same choice give the same list each time.
    chosen.sort();
    const QStringList members = CircleSummary::members(own, chosen);
    const LifetimeGuard::Token alive = _lifetime.token();
    std::optional<QString> id;
    // Without an id the state is asked for a new circle, with one it changes that circle.
    if (_circle)
        id = _circle->id();
    const bool saved = co_await _state.saveCircle(id, members, _name->text());
    // The token is asked first, since _sheet is a member of the editor. A sheet that is gone or
    // already finished during the wait must not be finished again.
    if (!alive.alive() || !_sheet || _sheet->finished())
        co_return;
    if (saved) {
        _sheet->finish(kSaved);
        co_return;
    }
    // Unlocks the buttons again so the user can correct the entry and retry.
    _saving = false;
    _error->setText(_state.error().value_or(QString()));
    _error->setVisible(_state.error().has_value());
    _refresh();
}

QCoro::Task<bool> showCircleEditor(QWidget *context, AppState &state, std::optional<FriendCircle> circle)
{
    if (!context || !context->window())
        co_return false;
    const bool editing = circle.has_value();
    auto *sheet = new Sheet(context, editing ? QObject::tr("Edit circle") : QObject::tr("New circle"));
    // Not leaked: the constructor makes it a child of the sheet's card and puts it into the
    // sheet's body.
    new CircleEditor(state, std::move(circle), sheet);
    sheet->open();
    const int answer = co_await sheet->answer();
    // Any other answer, cancelling included, counts as not saved.
    co_return answer == kSaved;
}

} // namespace zq
