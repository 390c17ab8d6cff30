/*
 * Hands copied text to the clipboard of the running Qt application.
 */
#include "app/services/views/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zq {

void SystemClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace zq
