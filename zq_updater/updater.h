#pragma once

#include "zq_core/lifetime_guard.h"
#include "zq_core/timers.h"
#include "zq_updater/installer.h"
#include "zq_updater/release.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zq {

// The self-updater: checks the signed release feed on the app's site, offers a newer release once
// per version, and downloads, checks and hands it to the installer. The views follow `changed()`.
class Updater : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 downloadLimit = qint64(64) * 1024 * 1024;
    static constexpr double feedSeconds = 20;
    static constexpr double downloadSeconds = 60;

    // `site` is the origin of the feed and of every download; `publicKey` the raw Ed25519 key that
    // signs releases (empty: the build does not look for updates, and says so).
    Updater(QString version, std::shared_ptr<Installer> installer, QString platform, Timers &timers,
            QUrl site = builtInSite(), QByteArray publicKey = builtInPublicKey(), QObject *parent = nullptr);
    ~Updater() override;

    // The build's site and key; the feed is "/updates.json" on the site.
    static QUrl builtInSite();
    static QByteArray builtInPublicKey();
    // "linux-" and the CPU architecture, e.g. "linux-x86_64".
    static QString platformKey();
    static QString sha256Hex(const QByteArray &bytes);

    static const QString notLooking;

    const QString &version() const { return _version; }
    // Whether this build checks for updates at all: only one given the key that signs releases.
    bool looksForUpdates() const { return !_publicKey.isEmpty(); }
    const QString &platform() const { return _platform; }
    QUrl feed() const;
    const std::optional<Release> &available() const { return _available; }
    const std::optional<Release> &prompt() const { return _prompt; }
    const QString &message() const { return _message; }
    const std::optional<QString> &error() const { return _error; }
    bool failed() const { return _failed; }
    bool busy() const { return _busy; }
    const std::optional<QString> &promptedVersion() const { return _promptedVersion; }
    // How many checks were asked for, and whether the last one announced.
    int checks() const { return _checks; }
    bool lastCheckAnnounced() const { return _lastCheckAnnounced; }

    // Fetches the feed; with `announce`, a newer version not yet offered in this run raises the prompt.
    QCoro::Task<void> check(bool announce = false);
    // Folds a release that passed every check into the state; does not notify.
    void consider(const Release &release, bool announce);
    void dismissPrompt();
    // Downloads, checks and installs `available`.
    QCoro::Task<void> install();

    // Where a download is stored; the private update folder by default.
    std::function<QString(const QByteArray &)> saveDownload;

signals:
    void changed();

private:
    QCoro::Task<QByteArray> _fetchFeed();
    QCoro::Task<QByteArray> _download(QUrl url);

    QString _version;
    QString _platform;
    std::shared_ptr<Installer> _installer;
    Timers &_timers;
    QUrl _site;
    QByteArray _publicKey;
    std::unique_ptr<QNetworkAccessManager> _network;
    std::optional<Release> _available;
    std::optional<Release> _prompt;
    QString _message;
    std::optional<QString> _error;
    bool _failed = false;
    bool _busy = false;
    std::optional<QString> _promptedVersion;
    int _checks = 0;
    bool _lastCheckAnnounced = false;
    LifetimeGuard _lifetime;
};

} // namespace zq
