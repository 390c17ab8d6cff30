/*
 * Lists the other copies in a prompt and, when the action is pressed, moves them to the Trash one
 * by one through the supplied function. If all of them went, _done ends the prompt; otherwise the
 * window stays open for another try. askAboutDuplicates() ties the three ways out, done, not now
 * and never, to one PromptAnswer and waits for it.
 */
#include "app/updater/views/duplicate_prompt.h"

#include "app/updater/views/prompt_answer.h"

#include <QPointer>

namespace zq {

namespace {

QString folderName(const QString &path)
{
    return path.section(u'/', -1);
}

} // namespace

DuplicatePrompt::DuplicatePrompt(QStringList paths, Trash trash, std::function<void()> done, std::function<void()> never,
                                 QWidget *parent)
    : TidyPrompt(tr("Vimbo Zorli is installed twice"), explanation(paths), tr("Move the other copy to the Trash"), parent)
    , _paths(std::move(paths))
    , _trash(std::move(trash))
    , _done(std::move(done))
    , _never(std::move(never))
{
    connect(this, &TidyPrompt::actionPressed, this, [this] { trashOthers(); });
    connect(this, &TidyPrompt::notNowPressed, this, [this] { _done(); });
    connect(this, &TidyPrompt::neverPressed, this, [this] { _never(); });
}

QString DuplicatePrompt::explanation(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(folderName(path));
    return tr("Two copies can get in each other’s way: messages may not open and only one gets updates. Keep this one "
              "and move the other to the Trash?") +
           QStringLiteral("\n\n") + names.join(u'\n');
}

QCoro::Task<void> DuplicatePrompt::trashOthers()
{
    // A second press while copies are being moved does nothing.
    if (moving())
        co_return;
    QPointer<DuplicatePrompt> self(this);
    setMoving(true);
    // Copies held by the coroutine itself: the window may be deleted during an await, and its
    // members with it.
    const QStringList paths = _paths;
    const Trash trash = _trash;
    QStringList failed;
    for (const QString &path : paths) {
        auto moved = trash(path);
        if (!co_await std::move(moved))
            failed.append(folderName(path));
    }
    // The window was closed meanwhile, so no member may be touched from here on.
    if (!self)
        co_return;
    if (failed.isEmpty()) {
        _done();
        co_return;
    }
    setMoving(false);
    setError(tr("Could not move ") + failed.join(QStringLiteral(", ")) +
             tr(". Quit it if it is open, or drag it to the Trash yourself."));
}

QCoro::Task<void> askAboutDuplicates(QStringList paths, DuplicatePrompt::Trash trash, std::function<void()> onNever)
{
    // Lives in this coroutine until the wait below ends, as the callbacks hold a reference to it.
    PromptAnswer answer;
    auto *window = new DuplicatePrompt(
        std::move(paths), std::move(trash), [&answer] { answer.give(std::nullopt); },
        [&answer, onNever] {
            if (onNever)
                onNever();
            answer.give(std::nullopt);
        });
    auto showing = answer.shown(window);
    co_await std::move(showing);
}

} // namespace zq
