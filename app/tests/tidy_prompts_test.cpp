// The move and duplicate prompts, offscreen, over a fake process runner and a fake Trash: what the
// buttons do, the "Moving…" state, the errors, and the windows of their own that stand for them.

#include "app/ui/controls/button.h"
#include "app/updater/app_mover.h"
#include "app/updater/views/duplicate_prompt.h"
#include "app/updater/views/move_prompt.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QAction>
#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;

namespace {

// Holds a step until it is opened, so a test sees the prompt while it is moving.
struct Gate {
    // Open from the start, so tests that never touch the gate run straight through.
    bool open = true;
    QAction opened; // its trigger is the opening
    void release()
    {
        // The flag goes up before the signal, so a step that begins later, such as the try at the
        // second folder, does not wait for a signal that has already been sent.
        open = true;
        opened.trigger();
    }
};

struct FakeSystem {
    Gate gate;
    // Non-zero stands for failure, so each copy fails until a test sets this to 0.
    int dittoStatus = 1;
    QStringList dittoTargets;
    ProcessRunner runner()
    {
        // A coroutine lambda reaches its captures through the closure, so both the runner and this
        // object must outlive a step waiting at the gate. The parameters are taken by value and so
        // survive the wait.
        return [this](QString program, QStringList arguments) -> QCoro::Task<int> {
            // Other programs succeed at once: they are neither held at the gate nor recorded.
            if (program != QLatin1String("/usr/bin/ditto"))
                co_return 0;
            if (!gate.open) {
                auto opened = qCoro(&gate.opened, &QAction::triggered);
                co_await std::move(opened);
            }
            // Recorded only after the gate, so a step still waiting is not in the list yet. The
            // second argument is the destination. The status is also read after the wait, so a
            // change made meanwhile counts.
            dittoTargets.append(arguments.value(1));
            co_return dittoStatus;
        };
    }
};

QStringList labels(QWidget *root)
{
    QStringList texts;
    // Asks whether a label would show if the root did, which leaves out hidden ones even when the
    // root itself is not on screen.
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

const QString kBundle = QStringLiteral("/Users/robin/Downloads/Vimbo Zorli.app");

} // namespace

TEST(MovePrompt, MovesThroughTheMoverAndKeepsThePromptUpWithItsErrorWhenNeitherFolderTakesIt)
{
    ScreenHarness::useFixedFonts();
    FakeSystem system;
    AppMover mover(system.runner(), QStringLiteral("/Users/robin"));
    // The outer optional tells whether the prompt has answered at all, the inner one whether that
    // answer is a path or a refusal.
    std::optional<std::optional<QString>> done;
    int never = 0;
    MovePrompt prompt(mover, kBundle, [&](std::optional<QString> path) { done = path; }, [&] { ++never; });
    prompt.resize(560, 440);
    prompt.show();
    ScreenHarness shots(QStringLiteral("updater"), QStringLiteral("move_prompt"));
    shots.shoot(&prompt, QStringLiteral("offer"));

    // Both folders refuse: "Moving…" while it tries, then the error, and the buttons come back.
    system.gate.open = false;
    // The gate has to be shut before this click. The click is delivered at once and the move runs
    // up to the gate, so the checks below see the prompt midway.
    QTest::mouseClick(prompt.actionButton(), Qt::LeftButton);
    EXPECT_TRUE(prompt.moving());
    EXPECT_EQ(prompt.actionButton()->label(), QStringLiteral("Moving…"));
    for (Button *button : {prompt.actionButton(), prompt.notNowButton(), prompt.neverButton()})
        EXPECT_FALSE(button->isEnabled()) << button->label().toStdString();
    shots.shoot(&prompt, QStringLiteral("moving"));
    system.gate.release();
    ASSERT_TRUE(pumpUntil([&] { return !prompt.moving(); }, 5000));
    // A failed move is not an answer: the callback stays uncalled, so the user can still try again
    // or decline.
    EXPECT_FALSE(done);
    EXPECT_EQ(prompt.error(), QStringLiteral("Could not move it. You can drag Vimbo Zorli into Applications yourself."));
    EXPECT_EQ(prompt.actionButton()->label(), QStringLiteral("Move to Applications"));
    EXPECT_TRUE(prompt.notNowButton()->isEnabled());
    shots.shoot(&prompt, QStringLiteral("error"));

    // Trying again clears the error and lands in Applications.
    system.dittoStatus = 0;
    QTest::mouseClick(prompt.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }, 5000));
    // With copying now successful, the first folder tried takes the app and the one in the home
    // folder is not needed.
    EXPECT_EQ(*done, std::optional<QString>(QStringLiteral("/Applications/Vimbo Zorli.app")));
    EXPECT_FALSE(prompt.error());
    EXPECT_EQ(never, 0);
}

TEST(MovePrompt, NotNowDeclinesAndDontAskAgainCallsNever)
{
    FakeSystem system;
    AppMover mover(system.runner(), QStringLiteral("/Users/robin"));
    std::optional<std::optional<QString>> done;
    int never = 0;
    MovePrompt prompt(mover, kBundle, [&](std::optional<QString> path) { done = path; }, [&] { ++never; });
    QTest::mouseClick(prompt.notNowButton(), Qt::LeftButton);
    ASSERT_TRUE(done);
    // An answer has arrived, and it holds no path: that is how declining looks.
    EXPECT_FALSE(*done);
    QTest::mouseClick(prompt.neverButton(), Qt::LeftButton);
    EXPECT_EQ(never, 1);
    // No copy was attempted by either button.
    EXPECT_TRUE(system.dittoTargets.isEmpty());
}

TEST(MovePrompt, ItsWindowAnswersOnceAndClosingItDeclines)
{
    FakeSystem system;
    AppMover mover(system.runner(), QStringLiteral("/Users/robin"));
    struct Case {
        const char *press;  // the button pressed, or "close"
        std::optional<QString> answer;
        int nevers;
    };
    const QList<Case> cases{
        {"Move to Applications", QStringLiteral("/Applications/Vimbo Zorli.app"), 0},
        {"Not now", std::nullopt, 0},
        {"Don’t ask again", std::nullopt, 1},
        {"close", std::nullopt, 0},
    };
    system.dittoStatus = 0;
    for (const Case &each : cases) {
        int nevers = 0;
        // The prompt opens while this task is pending, and its result is collected only after the
        // button press. The counter is captured by reference and belongs to this round, so each
        // case starts from zero.
        auto asked = askToMove(kBundle, mover, [&] { ++nevers; });
        QApplication::processEvents();
        MovePrompt *window = nullptr;
        // The window is not handed back, so it is looked for among the top-level widgets. The
        // visibility test passes over prompts that are closed but not yet deleted.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *prompt = qobject_cast<MovePrompt *>(top); prompt && prompt->isVisible())
                window = prompt;
        ASSERT_TRUE(window) << each.press;
        if (QLatin1String(each.press) == QLatin1String("close")) {
            window->close();
        } else {
            // Buttons are matched by their label, read as UTF-8 because one of them contains a
            // curly apostrophe.
            for (Button *button : window->findChildren<Button *>())
                if (button->label() == QString::fromUtf8(each.press))
                    QTest::mouseClick(button, Qt::LeftButton);
        }
        // For "close" and "Not now" alike the expected answer is empty; only the never counter
        // tells "Don’t ask again" from them.
        EXPECT_EQ(runTask(std::move(asked)), each.answer) << each.press;
        EXPECT_EQ(nevers, each.nevers) << each.press;
        // Deletions put off with deleteLater are carried out here, so one round's window does not
        // linger into the next.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(DuplicatePrompt, NamesTheCopiesAndNamesThoseThatWouldNotGo)
{
    ScreenHarness::useFixedFonts();
    const QStringList others{QStringLiteral("/Applications/Vimbo Zorli 2.app"), QStringLiteral("/Users/robin/Applications/Vimbo Zorli.app")};
    // Only the second copy refuses at first. The fake Trash reads this list by reference at each
    // call, so clearing it later makes every copy go.
    QStringList refusing{others[1]};
    QStringList tried;
    // Notes each path before deciding, so refused attempts are recorded too. This lambda is a
    // coroutine with reference captures, so it and the lists are declared ahead of the prompts
    // that use it.
    auto trash = [&](QString path) -> QCoro::Task<bool> {
        tried.append(path);
        co_return !refusing.contains(path);
    };
    int done = 0;
    int never = 0;
    DuplicatePrompt prompt(others, trash, [&] { ++done; }, [&] { ++never; });
    prompt.resize(560, 460);
    prompt.show();
    // The copies are listed by file name without their folders, in the order given, after a blank
    // line.
    EXPECT_TRUE(labels(&prompt).join(u'\n').contains(QStringLiteral("\n\nVimbo Zorli 2.app\nVimbo Zorli.app")))
        << labels(&prompt).join(u'|').toStdString();
    ScreenHarness shots(QStringLiteral("updater"), QStringLiteral("duplicate_prompt"));
    shots.shoot(&prompt, QStringLiteral("offer"));

    QTest::mouseClick(prompt.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !prompt.moving(); }, 5000));
    // Both copies were tried, yet only the one that refused is named in the error. One refusal is
    // enough to keep the prompt from being done.
    EXPECT_EQ(tried, others);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(prompt.error(),
              QStringLiteral("Could not move Vimbo Zorli.app. Quit it if it is open, or drag it to the Trash yourself."));
    shots.shoot(&prompt, QStringLiteral("error"));

    // Pressing again tries every listed copy again.
    refusing.clear();
    // Emptied so that the next comparison sees this press alone.
    tried.clear();
    QTest::mouseClick(prompt.actionButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return done == 1; }, 5000));
    EXPECT_EQ(tried, others);
    EXPECT_EQ(never, 0);

    // "Not now" is done without trying; "Don’t ask again" says never.
    DuplicatePrompt again(others, trash, [&] { ++done; }, [&] { ++never; });
    tried.clear();
    QTest::mouseClick(again.notNowButton(), Qt::LeftButton);
    QTest::mouseClick(again.neverButton(), Qt::LeftButton);
    // The counter carries on from the first prompt: it stood at 1, and "Not now" makes it 2.
    // "Don’t ask again" leaves it there and raises only the never counter.
    EXPECT_EQ(done, 2);
    EXPECT_EQ(never, 1);
    EXPECT_TRUE(tried.isEmpty());
}
