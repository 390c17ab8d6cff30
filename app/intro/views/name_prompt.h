#pragma once

#include "zq_core/lifetime_guard.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;

namespace zq {

class AppState;
class Button;
class TextField;

// Asks a user who has not chosen a name yet what friends should call them: a full-window layer
// with a card, the name field prefilled with a suggestion, "Later" and "Save". It shows only while
// the central state says a name is needed.
class NamePrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 420;

    explicit NamePrompt(AppState &state, QWidget *parent = nullptr);
    ~NamePrompt() override;

    QCoro::Task<void> save();
    // Gives the keyboard to the name field.
    void takeFocus();
    bool saving() const { return _saving; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _refresh();
    void _placeCard();

    AppState &_state;
    QWidget *_card;
    TextField *_name;
    QLabel *_error;
    Button *_later;
    Button *_save;
    bool _filled = false;
    bool _saving = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
