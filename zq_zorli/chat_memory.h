#pragma once

#include "zq_zorli/zorli_message.h"

#include <QCoroTask>
#include <QList>

namespace zq {

// Each account's assistant chat history.
class ChatMemory {
public:
    virtual ~ChatMemory() = default;
    // The stored history, or an empty list.
    virtual QCoro::Task<QList<ZorliMessage>> load(QString accountId) = 0;
    virtual QCoro::Task<void> save(QString accountId, QList<ZorliMessage> messages) = 0;
    virtual QCoro::Task<void> clear(QString accountId) = 0;
};

} // namespace zq
