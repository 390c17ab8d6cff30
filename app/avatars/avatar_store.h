#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

class RelayClient;

// The uploaded avatar pictures of friends. No pictures yet: the store holds none, so every view
// falls back to the shipped or drawn character.
class AvatarStore : public QObject {
    Q_OBJECT
public:
    static constexpr double refreshPeriod = 180.0;
    // The signed-in relay client, or none.
    using RelayGetter = std::function<std::shared_ptr<RelayClient>()>;

    explicit AvatarStore(RelayGetter relay, QObject *parent = nullptr);

    void start();
    void stop();
    QCoro::Task<void> refresh();
    // The cached picture of that user and pose, or none.
    std::optional<QImage> providerFor(const QString &userId, const QString &pose = QStringLiteral("main"));
    bool hasMain(const QString &userId) const;
    QCoro::Task<bool> removeMine();
    bool busy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }

    // How often each was called; start-up's wiring is checked by these.
    int starts() const { return _starts; }
    int stops() const { return _stops; }
    int refreshes() const { return _refreshes; }

signals:
    void changed();

private:
    RelayGetter _relay;
    bool _busy = false;
    std::optional<QString> _error;
    int _starts = 0;
    int _stops = 0;
    int _refreshes = 0;
};

} // namespace zq
