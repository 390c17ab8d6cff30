/*
 * Builds and opens a sheet at once, then hands back a task that turns the sheet's result number
 * into yes or no.
 */
#include "app/ui/controls/confirm_dialog.h"

#include "app/ui/controls/sheet.h"

namespace zq {

namespace {

constexpr int confirmed = 1;

QCoro::Task<bool> answerOf(Sheet *sheet)
{
    const int answer = co_await sheet->result();
    co_return answer == confirmed;
}

// The asking function is not a coroutine itself, so its early exit needs a task to return.
QCoro::Task<bool> no()
{
    co_return false;
}

} // namespace

QCoro::Task<bool> confirmDialog(QWidget *context, const QString &action, const QString &body, const QString &title)
{
    if (!context || !context->window())
        return no();
    auto *sheet = new Sheet(context, title);
    sheet->addText(body);
    sheet->addAction(Button::Kind::text, QObject::tr("Cancel"), Sheet::cancelled);
    Button *act = sheet->addAction(Button::Kind::filled, action, confirmed);
    act->setDanger(true);
    sheet->open();
    return answerOf(sheet);
}

} // namespace zq
