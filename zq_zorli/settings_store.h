/*
 * Interface for reading, writing and removing settings by key as awaitable tasks, where nullopt
 * can be told from an empty value.
 */
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zq {

// The assistant's string settings.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QCoro::Task<std::optional<QString>> get(QString key) = 0;
    virtual QCoro::Task<void> set(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace zq
