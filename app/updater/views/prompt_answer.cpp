/*
 * Holds the first answer a prompt gives and lets a coroutine wait for it while the window is open.
 */
#include "app/updater/views/prompt_answer.h"

#include "app/ui/theme.h"
#include "app/updater/views/tidy_prompt.h"

#include <QCoroSignal>
#include <QPointer>

namespace zq {

void PromptAnswer::give(std::optional<QString> value)
{
    if (_value)
        return;
    // An empty value is still an answer: the outer optional is then set and the inner one empty.
    _value = std::move(value);
    emit answered();
}

QCoro::Task<std::optional<QString>> PromptAnswer::shown(TidyPrompt *window)
{
    QPointer<TidyPrompt> place(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QObject::destroyed, this, [this] { give(std::nullopt); });
    theme().apply(window);
    window->resize(560, 440);
    window->show();
    // With an answer already given, no further signal would come to end the wait.
    if (!_value) {
        auto answer = qCoro(this, &PromptAnswer::answered);
        co_await std::move(answer);
    }
    if (place)
        place->close();
    const std::optional<QString> result = *_value;
    co_return result;
}

} // namespace zq
