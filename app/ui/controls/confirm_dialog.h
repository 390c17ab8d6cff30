#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace zq {

// Asks before a red action: a sheet with the title, the body text, "Cancel" and a red filled button
// with the action's label. True when the action was pressed; false when cancelled or dismissed, and
// at once when `context` has no window to show it in.
QCoro::Task<bool> confirmDialog(QWidget *context, const QString &action, const QString &body, const QString &title);

} // namespace zq
