#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace zq {

// The system's picker for one existing file, opened window-modal over `context` and awaited without
// a nested event loop: the chosen path, or none when the user cancels or the dialog goes away with
// its window.
QCoro::Task<std::optional<QString>> askForOneFile(QWidget *context, QString title, QString nameFilter);

} // namespace zq
