#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;

namespace zq {

class Button;
class CodeBox;
class E2ee;
class TextField;

// The full-window gate through which this device joins the account's encryption: the link code to
// approve elsewhere, the recovery key instead, or starting fresh; and, after new keys were made,
// the recovery key until the user says it is saved. It shows nothing unless the status asks for
// it. Its own state starts afresh each time the root view places a new gate.
class E2eeGate : public QWidget {
    Q_OBJECT
public:
    E2eeGate(E2ee &e2ee, Timers *timers, QWidget *parent = nullptr);
    ~E2eeGate() override;

    // Whether the gate shows anything (it hides itself otherwise).
    bool showing() const;
    // Gives the keyboard to what the shown step starts with.
    void takeFocus() { focusFirst(); }

signals:
    // showing() turned.
    void showingChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Action { recoveryKey, startFresh };
    enum class Step { none, link, recoveryKey };

    Step step() const;
    void refresh();
    void focusFirst();
    QCoro::Task<void> run(Action action);
    QCoro::Task<void> askStartFresh();

    E2ee &_e2ee;
    bool _saved = false;
    bool _hidden = false;
    bool _busy = false;
    bool _recoveryMode = false;
    std::optional<QString> _error;
    Step _shown = Step::none;
    bool _shownRecoveryMode = false;
    QPointer<QWidget> _focusBelow;

    QWidget *_card;
    QLabel *_title;
    QWidget *_linkPart;
    QWidget *_codePart;
    CodeBox *_linkCode;
    Button *_useKey;
    QWidget *_keyPart;
    TextField *_keyField;
    Button *_back;
    Button *_unlock;
    QLabel *_errorLine;
    QWidget *_footer;
    Button *_later;
    Button *_fresh;
    QWidget *_recoveryPart;
    CodeBox *_recoveryCode;
    QCheckBox *_savedBox;
    Button *_done;

    LifetimeGuard _lifetime;
};

} // namespace zq
