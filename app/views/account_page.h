#pragma once

#include "zq_core/clock.h"
#include "zq_core/lifetime_guard.h"
#include "zq_core/prefs.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;

namespace zq {

class AppState;
class Button;
class E2ee;
class TextField;

// The account category of the settings: the encryption card, the signed-in e-mail, the devices,
// the password change and the ways to leave. On a deletion it also forgets this computer's Zorli
// chats of the account, as its dialog promises.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    // `e2ee` and `prefs` may be none (no encryption card; no local chats to forget).
    AccountPage(AppState &state, E2ee *e2ee, Prefs *prefs, const Clock &clock, QWidget *parent = nullptr);
    ~AccountPage() override;

    // The preference that holds the account's Zorli chats on this computer.
    static QString zorliChatKey(const QString &accountId);

private:
    void refresh();
    QCoro::Task<void> updatePassword();
    QCoro::Task<void> deleteAccount();

    AppState &_state;
    Prefs *_prefs;
    bool _updating = false;
    QLabel *_email;
    TextField *_newPassword;
    TextField *_confirmation;
    Button *_update;
    LifetimeGuard _lifetime;
};

} // namespace zq
