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
    // Nothing listed: a Wayland session without the desktop's portal (X11 always offers the screen).
    sheet->addText(QStringLiteral("On Wayland, screens are shared through the desktop's screen-sharing portal. "
                                  "Install xdg-desktop-portal and PipeWire, sign out of the desktop and in again, then open Vimbo Zorli."));
    sheet->addAction(Button::Kind::text, QStringLiteral("Close"), Sheet::cancelled);
    sheet->open();
    return closed(sheet);
}

} // namespace zq
