#pragma once

#include "zq_zorli/chat_memory.h"

namespace zq {

class Prefs;

// Chat histories in the preferences: "zorli.chat.<account>" holds the JSON list of the lines.
class PrefsChat final : public ChatMemory {
public:
    static constexpr qsizetype maxStoredChars = 2'000'000;

    explicit PrefsChat(Prefs &prefs) : _prefs(prefs) {}
    static QString keyFor(const QString &accountId) { return QStringLiteral("zorli.chat.") + accountId; }

    QCoro::Task<QList<ZorliMessage>> load(QString accountId) override;
    QCoro::Task<void> save(QString accountId, QList<ZorliMessage> messages) override;
    QCoro::Task<void> clear(QString accountId) override;

    // The stored text as read: one line that does not read empties the whole history.
    static QList<ZorliMessage> read(const QString &stored);

private:
    Prefs &_prefs;
};

} // namespace zq
