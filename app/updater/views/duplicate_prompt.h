#pragma once

#include "app/updater/views/tidy_prompt.h"

#include <QCoroTask>

#include <functional>

namespace zq {

// The offer to move the other installed copies to the Trash. Pressing the button tries every listed
// copy again; the copies that would not go are named in the error.
class DuplicatePrompt : public TidyPrompt {
    Q_OBJECT
public:
    using Trash = std::function<QCoro::Task<bool>(QString path)>;

    DuplicatePrompt(QStringList paths, Trash trash, std::function<void()> done, std::function<void()> never,
                    QWidget *parent = nullptr);

    QCoro::Task<void> trashOthers();

    // The explanation, then an empty line and the folder name of each copy, one per line.
    static QString explanation(const QStringList &paths);

private:
    QStringList _paths;
    Trash _trash;
    std::function<void()> _done;
    std::function<void()> _never;
};

// Shows the duplicate prompt in a window of its own; completes when it is done.
QCoro::Task<void> askAboutDuplicates(QStringList paths, DuplicatePrompt::Trash trash, std::function<void()> onNever);

} // namespace zq
