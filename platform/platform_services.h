#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zq {

// A platform service the host registers for App (tray, keychain, window manager, ...).
class PlatformService {
public:
    virtual ~PlatformService() = default;
    virtual QString name() const = 0;
    // False while the service is a placeholder for one not built yet.
    virtual bool available() const { return true; }
};

// A named stand-in, registered so the order of registration is fixed before the service exists.
class PlaceholderService final : public PlatformService {
public:
    explicit PlaceholderService(QString name) : _name(std::move(name)) {}
    QString name() const override { return _name; }
    bool available() const override { return false; }

private:
    QString _name;
};

// The registered services, in the order of registration.
class PlatformRegistry {
public:
    void add(std::unique_ptr<PlatformService> service);
    QStringList names() const;
    PlatformService *find(const QString &name) const;

    template <typename T>
    T *get() const
    {
        for (const auto &s : _services)
            if (auto *t = dynamic_cast<T *>(s.get()))
                return t;
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<PlatformService>> _services;
};

} // namespace zq
