#pragma once

#include "app/updater/views/tidy_prompt.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

namespace zq {

class AppMover;

// The offer to copy the app into Applications. "Move to Applications" copies it through the mover
// and hands the new bundle path to `done`; a failed copy keeps the prompt up with its error.
class MovePrompt : public TidyPrompt {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString> bundlePath)>;

    MovePrompt(AppMover &mover, QString bundlePath, Done done, std::function<void()> never, QWidget *parent = nullptr);

    QCoro::Task<void> move();

private:
    AppMover &_mover;
    QString _bundlePath;
    Done _done;
    std::function<void()> _never;
};

// Shows the move prompt in a window of its own; the new bundle path, or none when the user declined.
QCoro::Task<std::optional<QString>> askToMove(QString bundlePath, AppMover &mover, std::function<void()> onNever);

} // namespace zq
