#include "app/watch/views/screen_share_help.h"

#include "app/ui/controls/sheet.h"

namespace zq {

namespace {

QCoro::Task<void> nothing()
{
    co_return;
}

QCoro::Task<void> closed(Sheet *sheet)
{
    co_await sheet->result();
}

} // namespace

QCoro::Task<void> screenShareHelp(QWidget *context)
{
    if (!context || !context->window())
        return nothing();
    auto *sheet = new Sheet(context, QStringLiteral("Allow screen sharing"));
    sheet->addText(QStringLiteral("Screen sharing works in an X11 session. On Wayland, sign out, choose an Xorg session, "
                                  "and open Vimbo Zorli again."));
    sheet->addAction(Button::Kind::text, QStringLiteral("Close"), Sheet::cancelled);
    sheet->open();
    return closed(sheet);
}

} // namespace zq
