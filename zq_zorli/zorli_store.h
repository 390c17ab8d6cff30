#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_zorli/chat_memory.h"
#include "zq_zorli/key_vault.h"
#include "zq_zorli/settings_store.h"
#include "zq_zorli/zorli_friend.h"
#include "zq_zorli/zorli_mention.h"
#include "zq_zorli/zorli_message.h"
#include "zq_zorli/zorli_request.h"
#include "zq_zorli/zorli_rules.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <map>
#include <optional>

namespace zq {

// The assistant's controller: the signed-in account's chat, the chosen provider, model and mode, the
// on/off switch and the busy flag. It runs one typed line from parsing to a reply, a draft, a message
// to a friend or a fixed line, keeps each account's history and own keys, and tells its listeners
// (and `changed()`) about every change. Everything outside comes in as the interfaces and callbacks below.
class ZorliStore : public QObject {
    Q_OBJECT
public:
    using FriendsSource = std::function<QList<ZorliFriend>()>;
    using TokenSource = std::function<QCoro::Task<QString>()>;
    using AccountSource = std::function<std::optional<QString>()>;
    using RunCall = std::function<QCoro::Task<ZorliReply>(ZorliRequest)>;
    using SendCall = std::function<QCoro::Task<void>(QString friendId, QString text)>;
    using NameSource = std::function<QString()>;
    using ListenerId = quint64;

    static constexpr int keptLines = 40;

    // What the store works with: the rules and the stores it keeps, and the callbacks that reach the
    // account, its friends, the providers and the relay.
    struct Parts {
        const ZorliRules &rules;
        SettingsStore &settings;
        KeyVault &vault;
        ChatMemory &memory;
        FriendsSource friends;
        AccountSource accountId;
        NameSource userName;
        SendCall send;
        TokenSource token;
        RunCall run;
    };

    explicit ZorliStore(Parts parts, QObject *parent = nullptr);
    ~ZorliStore() override;

    const ZorliRules &rules() const { return _rules; }
    const QList<ZorliMessage> &messages() const { return _messages; }
    ZorliMode mode() const { return _mode; }
    std::optional<ZorliProviderKind> providerKind() const { return _providerKind; }
    const QString &model() const { return _model; }
    bool busy() const { return _busy; }
    std::optional<int> remaining() const { return _remaining; }
    const QString &status() const { return _status; }
    bool enabled() const { return _enabled; }
    bool hasKey() const { return _hasKey; }
    bool isSetUp() const;

    QCoro::Task<void> init();
    // Without force, nothing happens while the account is unchanged.
    QCoro::Task<void> reload(bool force = false);
    QCoro::Task<void> handle(QString text);
    // Tests an own key with one small request and keeps it when it works.
    QCoro::Task<bool> connect(ZorliProviderKind kind, QString key, QString model);
    QCoro::Task<void> connectHosted();
    QCoro::Task<void> disconnect();
    QCoro::Task<void> setMode(ZorliMode mode);
    QCoro::Task<void> setEnabled(bool on);
    QCoro::Task<void> clearMemory();
    QCoro::Task<void> sendDraft(QString id);
    QCoro::Task<void> discardDraft(QString id);
    void updateDraft(const QString &id, const QString &text);

    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

    static QString notSetUp() { return QStringLiteral("Set up Zorli first 🐾"); }
    static QString keyNotSaved()
    {
        return QStringLiteral("Your key could not be saved in this computer's keychain. Try again.");
    }

signals:
    void changed();

private:
    QCoro::Task<void> _loadSettings();
    QCoro::Task<ZorliRequest> _request(bool draft, QString to);
    QCoro::Task<void> _ask(QString text);
    QCoro::Task<void> _draft(ZorliFriend friendToWrite);
    QCoro::Task<void> _reply(bool draft, std::optional<ZorliFriend> friendToWrite);
    QList<ZorliTurn> _turns() const;
    // Appends a line; `_saved` then stores the history and tells the listeners.
    ZorliMessage _append(const QString &role, const QString &text, const std::optional<ZorliFriend> &draftFor = std::nullopt);
    QCoro::Task<void> _saved();
    QCoro::Task<void> _persist();
    static QString _id();
    void _changed();
    ZorliMessage *_draftById(const QString &id);
    ZorliMessage *_lineById(const QString &id);

    const ZorliRules &_rules;
    SettingsStore &_settings;
    KeyVault &_vault;
    ChatMemory &_memory;
    FriendsSource _friends;
    AccountSource _accountId;
    NameSource _userName;
    SendCall _send;
    TokenSource _token;
    RunCall _run;
    ZorliMention _parser;

    QList<ZorliMessage> _messages;
    ZorliMode _mode = ZorliMode::chat;
    std::optional<ZorliProviderKind> _providerKind;
    QString _model;
    bool _busy = false;
    std::optional<int> _remaining;
    QString _status;
    bool _enabled = true;
    bool _hasKey = false;
    std::map<ListenerId, std::function<void()>> _listeners;
    ListenerId _nextListener = 1;
    std::optional<QString> _loadedAccount;
    int _replyEpoch = 0;
    LifetimeGuard _lifetime;
};

} // namespace zq
