/*
 * Puts an ExtensionSetup in a scroll area on a Sheet, opens it and hands back a task that ends
 * with the sheet's result.
 */
#include "app/watch/views/extension_setup_dialog.h"

#include "app/ui/controls/sheet.h"
#include "app/watch/views/extension_setup.h"
#include "app/watch/watch_center.h"
#include "zq_motion/frame_source.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zq {

namespace {

constexpr int dialogWidth = 480;

// An already finished task, for callers that await when there is nothing to show.
QCoro::Task<void> nothing()
{
    co_return;
}

// Waits for the sheet and drops its result, as callers need only the moment of closing.
QCoro::Task<void> closed(Sheet *sheet)
{
    co_await sheet->result();
}

} // namespace

// Not a coroutine itself: the sheet is open before the task is returned.
QCoro::Task<void> showExtensionSetup(QWidget *context, WatchCenter &center, bool reduced)
{
    BrowserBridge *bridge = center.bridge();
    if (!context || !context->window() || !bridge)
        return nothing();
    auto *sheet = new Sheet(context, QStringLiteral("Watch Netflix, Prime & more together"));
    sheet->setCardWidth(dialogWidth);
    // The set-up is taller than many windows: it scrolls inside the card.
    auto *scroll = new QScrollArea(sheet->card());
    scroll->setFrameShape(QFrame::NoFrame);
    // Fits the set-up to the viewport's width, so its texts wrap instead of running off sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget() takes ownership.
    auto *setup = new ExtensionSetup(*bridge, MotionServices::system().timers, reduced);
    scroll->setWidget(setup);
    // The card shows through behind the steps.
    setup->setAutoFillBackground(false);
    // A set-up 600 px high asks for 420 and scrolls; one of 300 asks for just 300.
    scroll->setMinimumHeight(std::min(setup->sizeHint().height(), 420));
    sheet->body()->addWidget(scroll);
    sheet->addAction(Button::Kind::text, QStringLiteral("Close"), Sheet::cancelled);
    sheet->open();
    return closed(sheet);
}

} // namespace zq
