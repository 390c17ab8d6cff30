/*
 * Carries out what can be done to a friend: nickname, unfriend, block and report. addFriendActions
 * fills a menu from the shared list of entries, and a triggered entry starts runFriendAction. That
 * asks the user through a sheet or a confirmation, and calls the state only after a clear yes. The
 * two ask functions return nothing when the user backs out, which is kept apart from an empty
 * text.
 */
#include "app/friends/views/friend_actions.h"

#include "app/state/app_state.h"
#include "app/ui/controls/menu.h"
#include "app/ui/controls/button.h"
#include "app/ui/controls/confirm_dialog.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/controls/text_field.h"
#include "app/ui/theme.h"
#include "zq_core/text.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zq {

namespace {

constexpr int kSaved = 1;
constexpr int kMaxNickname = 32;
constexpr int kMaxReason = 500;
constexpr int kMaxTitleName = 32;

// There is no class here to supply a translation context, so the fixed name "FriendActions" does;
// the texts are looked up under it.
QString tr(const char *text)
{
    return QCoreApplication::translate("FriendActions", text);
}

// Plain text and wrapping, in the small grey style of a side remark.
QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme().font(TextStyle::small));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme().softInk());
    label->setPalette(palette);
    return label;
}

// A name as a title carries it: plain and cut.
QString titleName(const QString &name)
{
    return graphemeCut(name, kMaxTitleName);
}

// The nickname as typed, or none when the sheet was cancelled or dismissed.
QCoro::Task<std::optional<QString>> askNickname(QWidget *context, const AppState &state, const Profile &profile)
{
    QString current;
    // Starts from the stored nickname, or from an empty field when there is no snapshot or no
    // nickname yet.
    if (state.snapshot())
        current = state.snapshot()->nicknames.value(profile.id());
    // The title carries the profile's own name and not the nickname, which is the very thing being
    // changed.
    auto *sheet = new Sheet(context, tr("Nickname for ") + titleName(profile.name()));
    TextField::Options options;
    options.showLabel = false;
    auto *field = new TextField(tr("Nickname"), options, sheet->card());
    field->setText(current);
    QObject::connect(field, &TextField::edited, field, [field](const QString &text) {
        // Cut while typing, by graphemes, so the text that is saved is the one the user sees.
        if (graphemeCount(text) > kMaxNickname)
            field->setText(graphemeCut(text, kMaxNickname));
    });
    sheet->body()->addWidget(field);
    sheet->body()->addWidget(note(tr("Only you see it. Leave empty to remove it."), sheet->card()));
    sheet->addAction(Button::Kind::text, tr("Cancel"), Sheet::cancelled);
    sheet->addAction(Button::Kind::filled, tr("Save"), kSaved);
    QString typed;
    // Read at the moment of the answer, because the field belongs to the sheet and may be gone
    // when the wait ends. typed lives in the coroutine's frame, which lasts through the wait, so
    // the reference stays good.
    QObject::connect(sheet, &Sheet::answered, field, [field, &typed](int) { typed = field->text(); });
    sheet->open();
    field->edit()->setFocus(Qt::OtherFocusReason);
    const int answer = co_await sheet->answer();
    // Nothing at all means leave the nickname alone; an empty text is returned as it is and means
    // remove it.
    if (answer != kSaved)
        co_return std::nullopt;
    co_return typed;
}

// The reason, trimmed, or none when the sheet was cancelled or dismissed.
QCoro::Task<std::optional<QString>> askReason(QWidget *context, const QString &name)
{
    auto *sheet = new Sheet(context, tr("Report ") + name);
    sheet->addText(tr("Tell us what happened. We review every report. They are also blocked, and are not told."));
    auto *field = new QPlainTextEdit(sheet->card());
    field->setAccessibleName(tr("What happened"));
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Room for three lines of text plus 16 for the frame and margins: a line spacing of 18 gives
    // 70.
    field->setFixedHeight(line * 3 + 16);
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
        const QString text = field->toPlainText();
        if (graphemeCount(text) > kMaxReason) {
            // setPlainText emits textChanged again, but the cut text is within the limit, so the
            // nested call does nothing. It also moves the cursor to the start, so the cursor is
            // set to the end.
            field->setPlainText(graphemeCut(text, kMaxReason));
            field->moveCursor(QTextCursor::End);
        }
    });
    // The layout adds its own spacing too, so only the rest is added: with a spacing of 6 this
    // adds 4, for a gap of 10.
    sheet->body()->addSpacing(10 - sheet->body()->spacing());
    sheet->body()->addWidget(field);
    sheet->addAction(Button::Kind::text, tr("Cancel"), Sheet::cancelled);
    Button *report = sheet->addAction(Button::Kind::filled, tr("Report and block"), kSaved);
    report->setDanger(true);
    QString typed;
    // Trimmed here, so a reason made only of spaces and line breaks comes back empty.
    QObject::connect(sheet, &Sheet::answered, field, [field, &typed](int) { typed = field->toPlainText().trimmed(); });
    sheet->open();
    field->setFocus(Qt::OtherFocusReason);
    const int answer = co_await sheet->answer();
    if (answer != kSaved)
        co_return std::nullopt;
    co_return typed;
}

} // namespace

// Takes the profile by value: the ask functions hold only references to it and to name, and both
// must last in this frame while they wait.
QCoro::Task<void> runFriendAction(QWidget *context, AppState &state, Profile profile, FriendAction action)
{
    if (!context || !context->window())
        co_return;
    // The display name, cut to fit a title, is used for every question but the nickname sheet,
    // which makes its own title.
    const QString name = titleName(state.displayName(profile));
    switch (action) {
    case FriendAction::nickname: {
        const std::optional<QString> nickname = co_await askNickname(context, state, profile);
        // Tests whether there was an answer, not whether it has text, so an empty nickname goes
        // through and removes the old one.
        if (nickname)
            co_await state.setNickname(profile, *nickname);
        co_return;
    }
    case FriendAction::unfriend:
        // The state is called only once the confirmation returns true; otherwise the action ends
        // here.
        if (co_await confirmDialog(context, tr("Unfriend"),
                                   tr("You will stop seeing each other and your chat will close. You can add each "
                                      "other again later."),
                                   tr("Unfriend ") + name + QStringLiteral("?")))
            co_await state.unfriend(profile);
        co_return;
    case FriendAction::block:
        if (co_await confirmDialog(context, tr("Block"),
                                   tr("You stop being friends and they cannot send you a friend request again. They "
                                      "are not told."),
                                   tr("Block ") + name + QStringLiteral("?")))
            co_await state.block(profile);
        co_return;
    case FriendAction::report: {
        const std::optional<QString> reason = co_await askReason(context, name);
        // A report is a block with a reason attached, so one call does both. Without a reason
        // nothing is sent.
        if (reason && !reason->isEmpty())
            co_await state.block(profile, *reason);
        co_return;
    }
    }
}

void addFriendActions(QMenu *menu, QWidget *context, AppState &state, const Profile &profile)
{
    // The menu may outlive the widget it was opened for; the guarded pointer turns null then, and
    // the handler does nothing.
    QPointer<QWidget> place = context;
    for (const FriendActionEntry &entry : FriendActionEntry::menu()) {
        // An entry without an action is a dividing line.
        if (!entry.action) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(entry.text);
        if (entry.warning)
            Menu::markWarning(item);
        const FriendAction action = *entry.action;
        // The handler keeps its own copy of the profile, so the caller's may go away, but only a
        // reference to the state, which must outlive the menu.
        QObject::connect(item, &QAction::triggered, menu, [place, &state, profile, action] {
            if (place)
                runFriendAction(place, state, profile, action);
        });
    }
}

} // namespace zq
