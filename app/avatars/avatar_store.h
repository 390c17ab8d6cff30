#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zq {

class RelayClient;

// The uploaded avatar pictures of every person the relay lists. The index (user → pose → content
// hash) is refreshed every 180 s while started; a picture's bytes are fetched only when a view
// first asks for it and kept per version (user/pose/hash), so a new upload is a new key.
class AvatarStore : public QObject {
    Q_OBJECT
public:
    static constexpr double refreshPeriod = 180.0;
    // The signed-in relay client, or none.
    using RelayGetter = std::function<std::shared_ptr<RelayClient>()>;
    // User code (upper-cased) → pose → content hash.
    using Index = QMap<QString, QMap<QString, QString>>;

    // On the Qt event loop's timers.
    explicit AvatarStore(RelayGetter relay, QObject *parent = nullptr);
    AvatarStore(RelayGetter relay, Timers &timers, QObject *parent = nullptr);
    ~AvatarStore() override;

    void start();
    void stop();
    QCoro::Task<void> refresh();
    // The cached picture of that user and pose ("main" when the pose is not listed), decoded at
    // most to `shown` pixels (none: as stored), or none. A listed picture that is not cached yet
    // starts one fetch and gives none; the store notifies when it arrives.
    std::optional<QImage> providerFor(const QString &userId, const QString &pose = QStringLiteral("main"),
                                      QSize shown = {});
    bool hasMain(const QString &userId) const;
    // Every picture the index lists for the user, fetched fresh; the cache is left alone.
    QCoro::Task<QMap<QString, QByteArray>> picturesOf(QString userId);
    // Uploads "main" first, then the other poses in the map's order.
    QCoro::Task<bool> upload(QMap<QString, QByteArray> poses);
    QCoro::Task<bool> removeMine();
    void dispose();

    bool busy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }
    const Index &index() const { return _index; }
    int cachedCount() const { return int(_pictures.size()); }
    int fetchingCount() const { return int(_fetching.size()); }

    // How often each was called from outside (the timer's refreshes are not counted); start-up's
    // wiring is checked by these.
    int starts() const { return _starts; }
    int stops() const { return _stops; }
    int refreshes() const { return _refreshes; }

    // The cache key of one picture version.
    static QString keyOf(const QString &userId, const QString &pose, const QString &hash);

signals:
    void changed();

private:
    // The refresh itself, as start, the timer, upload and removal run it.
    QCoro::Task<void> _load();
    QCoro::Task<void> _fetch(QString userCode, QString pose, QString key);
    // An upload or removal begins and ends: busy, the error text, a notification each time.
    bool _begin();
    bool _finish(std::optional<QString> failure);
    void _cancelTimer();

    RelayGetter _relay;
    Timers &_timers;
    Index _index;
    QHash<QString, QByteArray> _pictures;
    QSet<QString> _fetching;
    Timers::Id _timer = 0;
    bool _busy = false;
    std::optional<QString> _error;
    // A new period begins at each stop: replies of an older one are dropped.
    LifetimeGuard _period;
    LifetimeGuard _lifetime;
    // Refreshes by the order they started; an older answer never replaces a newer one.
    quint64 _loadsStarted = 0;
    quint64 _loadApplied = 0;
    int _starts = 0;
    int _stops = 0;
    int _refreshes = 0;
};

} // namespace zq
