#pragma once

#include "zq_core/lifetime_guard.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace zq {

// Loads the pictures that profiles name by web address: over https only, following redirects only to
// https (at most five), at most 2 MiB within 15 s, decoded through GuardedPicture into the one picture
// cache. A view asks for a picture while it paints: it gets it when loaded, else none, and the
// loader starts one load and tells `loaded` or `failed` with the address later.
class PictureLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
    static constexpr double kSeconds = 15;
    static constexpr int kMaxRedirects = 5;

    // One request without following redirects: the status, the redirect target and at most
    // kMaxBytes + 1 bytes of the body (more marks the answer as too large).
    struct Hop {
        int status = 0;              // 0: no answer (network failure, time-out)
        QUrl redirect;               // the Location of a 3xx answer
        QByteArray body;
        bool tooLarge = false;
    };
    // `deadline`: seconds left for the hop.
    using Fetch = std::function<QCoro::Task<Hop>(QUrl url, double deadline)>;

    // Over the network (a manager of its own, made on first use).
    explicit PictureLoader(QObject *parent = nullptr);
    // Over an injected fetch step.
    explicit PictureLoader(Fetch fetch, QObject *parent = nullptr);
    ~PictureLoader() override;

    // The process's loader for the views.
    static PictureLoader &shared();

    // Why a load gave no picture.
    enum class Refusal { notHttps, redirectNotHttps, tooManyRedirects, tooLarge, noAnswer, badStatus, undecodable };

    // The loaded picture for `shown` pixels, or none; starts a load when none runs or failed before.
    std::optional<QImage> picture(const QString &url, QSize shown);
    bool hasFailed(const QString &url) const { return _failed.contains(url); }
    // Loads one address to the end: the picture or why not.
    QCoro::Task<std::variant<QImage, Refusal>> load(QString url, QSize shown = {});

signals:
    void loaded(const QString &url);
    void failed(const QString &url);

private:
    QCoro::Task<void> _run(QString url, QSize shown);
    QCoro::Task<Hop> _network(QUrl url, double deadline);

    Fetch _fetch;
    QNetworkAccessManager *_manager = nullptr;
    QHash<QString, QByteArray> _bytes; // the last loaded body of each address
    QSet<QString> _running;
    QSet<QString> _failed;
    LifetimeGuard _lifetime;
};

} // namespace zq
