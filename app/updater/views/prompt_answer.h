#pragma once

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace zq {

class TidyPrompt;

// The answer of a prompt shown in a window of its own: given once, the first answer wins; closing
// the window counts as declining.
class PromptAnswer : public QObject {
    Q_OBJECT
public:
    void give(std::optional<QString> value);
    bool given() const { return _value.has_value(); }

    // Shows the window, waits for the answer, then closes the window.
    QCoro::Task<std::optional<QString>> shown(TidyPrompt *window);

signals:
    void answered();

private:
    std::optional<std::optional<QString>> _value;
};

} // namespace zq
