#pragma once

#include "app/ui/controls/button.h"

#include <QCoroTask>

#include <coroutine>
#include <vector>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zq {

// A dialog as an in-window layer: a dark backdrop over the whole window with a card in its centre.
// It is awaited as a task (result()), never run in a nested event loop. Escape or a click on the
// backdrop cancels it when it may be cancelled; Return presses its main button while that is
// enabled. The first control of the card takes the focus, Tab stays inside the card, and the focus
// goes back to where it was when the sheet closes. A closed sheet deletes itself.
class Sheet : public QWidget {
    Q_OBJECT
public:
    // The answer of a sheet that was cancelled, dismissed or taken away with its window.
    static constexpr int cancelled = 0;

    // Over the window of `context`; hidden until open().
    Sheet(QWidget *context, const QString &title);
    ~Sheet() override;

    void setTitle(const QString &title);
    QVBoxLayout *body() const { return _body; }
    // A plain-text paragraph in the body.
    QLabel *addText(const QString &text);
    // An action at the bottom right, in the order added. With an answer, pressing it closes the
    // sheet with that answer; without one the owner handles the press.
    Button *addAction(Button::Kind kind, const QString &label, std::optional<int> answer);
    // The button that Return presses.
    void setMainButton(Button *button) { _main = button; }
    void setCancellable(bool cancellable) { _cancellable = cancellable; }
    // The card's width when the window has room for it (the theme's sheet width unless set).
    void setCardWidth(int width) { _cardWidth = width; }

    // Shows the sheet and gives the focus to its first control.
    void open();
    // Closes the sheet with an answer; only the first answer counts.
    void finish(int answer);
    bool finished() const { return _finished; }
    // The answer, once the sheet closes.
    QCoro::Task<int> result();
    // Waits for the answer without a task of its own.
    auto answer()
    {
        struct Awaiter {
            Sheet *sheet;
            int *answer;
            bool await_ready() const noexcept { return sheet->_finished; }
            void await_suspend(std::coroutine_handle<> handle) { sheet->_waiting.push_back(handle); }
            int await_resume() const noexcept { return *answer; }
        };
        return Awaiter{this, &_answer};
    }
    // The first control that takes the focus by Tab, or none.
    QWidget *firstControl() const;
    void focusFirstControl();

    QWidget *card() const { return _card; }

signals:
    void answered(int answer);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeCard();

    QWidget *_card;
    QLabel *_title;
    QVBoxLayout *_body;
    QHBoxLayout *_actions;
    Button *_main = nullptr;
    bool _cancellable = true;
    int _cardWidth = 0;
    bool _finished = false;
    int _answer = cancelled;
    QPointer<QWidget> _previousFocus;
    std::vector<std::coroutine_handle<>> _waiting;
    void wake();
};

} // namespace zq
