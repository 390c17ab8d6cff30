/*
 * Tags a widget with a dynamic property and finds it again by climbing from a descendant, so no
 * global pointer is kept.
 */
#include "app/ui/screen_frame.h"

#include <QWidget>

namespace zq::ScreenFrame {

namespace {
constexpr const char *kMark = "zqScreenFrame";
} // namespace

void mark(QWidget *pages)
{
    pages->setProperty(kMark, true);
}

QWidget *of(QWidget *widget)
{
    for (QWidget *at = widget; at; at = at->parentWidget()) {
        if (at->property(kMark).toBool())
            return at;
        // Stops at a window, so a dialog does not climb on into the pages of its parent window.
        if (at->isWindow())
            return at;
    }
    return widget ? widget->window() : nullptr;
}

} // namespace zq::ScreenFrame
