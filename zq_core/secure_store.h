#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zq {

// The keychain could not be read or written (locked, missing service, refused).
class SecureStoreError : public std::runtime_error {
public:
    explicit SecureStoreError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// Secrets by item name ("vimbozorli.session", "vimbozorli.e2ee.<id>"). Never falls back to plain text.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // No item gives an empty optional; a keychain failure throws SecureStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing item is not a failure.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The system keychain (Secret Service on Linux) through QtKeychain.
class KeychainStore final : public SecureStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("vimbozorli"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};

// In-memory secrets for tests, with failures on demand.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // The next `count` calls (of any kind) throw SecureStoreError.
    void failNext(int count = 1) { _failures = count; }
    const QHash<QString, QString> &items() const { return _items; }
    void set(const QString &key, const QString &value) { _items.insert(key, value); }

private:
    void maybeFail();
    QHash<QString, QString> _items;
    int _failures = 0;
};

} // namespace zq
