/*
 * Keeps a chat as one JSON array string under its account's key. save() joins the messages' own
 * JSON into that array, and load() hands the stored text to read(), which gives back the full list
 * or an empty one.
 */
#include "zq_zorli/prefs_chat.h"

#include "zq_core/prefs.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zq {

QList<ZorliMessage> PrefsChat::read(const QString &stored)
{
    // The size counts UTF-16 units, and a text of exactly 2,000,000 is still parsed.
    if (stored.isEmpty() || stored.size() > maxStoredChars)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isArray())
        return {};
    QList<ZorliMessage> messages;
    for (const QJsonValue &item : document.array()) {
        if (!item.isObject())
            return {};
        std::optional<ZorliMessage> message = ZorliMessage::fromJson(item.toObject());
        if (!message)
            return {};
        messages << *message;
    }
    return messages;
}

QCoro::Task<QList<ZorliMessage>> PrefsChat::load(QString accountId)
{
    const QVariant value = _prefs.value(keyFor(accountId));
    // A value of another type counts as no history.
    if (value.typeId() != QMetaType::QString)
        co_return {};
    co_return read(value.toString());
}

QCoro::Task<void> PrefsChat::save(QString accountId, QList<ZorliMessage> messages)
{
    // Two messages give [a,b]; none gives [], which read() turns back into an empty list.
    QByteArray list = "[";
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i)
            list += ',';
        list += messages[i].toJson();
    }
    list += ']';
    _prefs.setValue(keyFor(accountId), QString::fromUtf8(list));
    co_return;
}

QCoro::Task<void> PrefsChat::clear(QString accountId)
{
    _prefs.remove(keyFor(accountId));
    co_return;
}

} // namespace zq
