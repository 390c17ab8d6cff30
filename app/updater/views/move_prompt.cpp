/*
 * Asks whether to move the app and runs the copy while the prompt stays open. Success passes the
 * new path to _done; a MoveFailed turns into an error text, after which another try is possible.
 * askToMove() opens the window and returns what its callbacks gave to a PromptAnswer, with no path
 * standing for declined.
 */
#include "app/updater/views/move_prompt.h"

#include "app/updater/app_mover.h"
#include "app/updater/move_failed.h"
#include "app/updater/views/prompt_answer.h"

namespace zq {

MovePrompt::MovePrompt(AppMover &mover, QString bundlePath, Done done, std::function<void()> never, QWidget *parent)
    : TidyPrompt(tr("Move Vimbo Zorli to Applications?"),
                 tr("It keeps the app in one tidy place, and lets Spotlight and updates find it. This takes a second, then "
                    "it opens again by itself."),
                 tr("Move to Applications"), parent)
    , _mover(mover)
    , _bundlePath(std::move(bundlePath))
    , _done(std::move(done))
    , _never(std::move(never))
{
    connect(this, &TidyPrompt::actionPressed, this, [this] { move(); });
    connect(this, &TidyPrompt::notNowPressed, this, [this] { _done(std::nullopt); });
    connect(this, &TidyPrompt::neverPressed, this, [this] { _never(); });
}

QCoro::Task<void> MovePrompt::move()
{
    if (moving())
        co_return;
    // Turns null if the window is deleted while the copy runs, so the code after the await can
    // tell.
    QPointer<MovePrompt> self(this);
    setMoving(true);
    // Clears the error of an earlier try.
    setError(std::nullopt);
    std::optional<QString> moved;
    try {
        auto copying = _mover.move(_bundlePath);
        moved = co_await std::move(copying);
    } catch (const MoveFailed &) {
        moved.reset();
    }
    // A prompt closed meanwhile has answered already.
    if (!self)
        co_return;
    if (moved) {
        _done(moved);
        co_return;
    }
    setMoving(false);
    setError(tr("Could not move it. You can drag Vimbo Zorli into Applications yourself."));
}

QCoro::Task<std::optional<QString>> askToMove(QString bundlePath, AppMover &mover, std::function<void()> onNever)
{
    PromptAnswer answer;
    auto *window = new MovePrompt(
        mover, bundlePath, [&answer](std::optional<QString> path) { answer.give(std::move(path)); },
        [&answer, onNever] {
            if (onNever)
                onNever();
            answer.give(std::nullopt);
        });
    auto showing = answer.shown(window);
    co_return co_await std::move(showing);
}

} // namespace zq
