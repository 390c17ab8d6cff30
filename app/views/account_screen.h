#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;

namespace zq {

class AppState;
class Button;
class TextField;

// The whole window while nobody is signed in: sign in with e-mail and password, create an account
// and confirm it with the mailed code, sign in with a mailed code, or with Google. Every action is
// an operation of the central state; the screen shows its busy flag and error text.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { signIn, create, confirm, codeSend, codeEnter };

    // `timers` turn the spinner; none keeps it still.
    AccountScreen(AppState &state, Timers *timers, QWidget *parent = nullptr);
    ~AccountScreen() override;

    Mode mode() const { return _mode; }

    // The subtitle of a mode for the typed e-mail.
    static QString subtitleOf(Mode mode, const QString &email);
    // The label of the main button in a mode.
    static QString mainLabelOf(Mode mode);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void follow(Mode mode);
    void setMode(Mode mode);
    QCoro::Task<void> submit();
    QCoro::Task<void> google();

    AppState &_state;
    Mode _mode = Mode::signIn;
    bool _focused = false;

    QLabel *_subtitle;
    TextField *_email;
    TextField *_password;
    TextField *_code;
    QLabel *_error;
    Button *_main;
    QWidget *_or;
    Button *_google;
    Button *_forgot;
    Button *_create;
    Button *_haveAccount;
    Button *_back;

    LifetimeGuard _lifetime;
};

} // namespace zq
