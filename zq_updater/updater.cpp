/*
 * Fetches and judges the release feed, keeps what the views show, and carries an offered release
 * through to the installer. check() runs _fetchFeed(), then the parsing, field and signature
 * checks, and consider() stores the outcome; install() takes that stored release through
 * _download(), the hash, saveDownload and the installer. Both share `_busy`, so one runs at a
 * time. The network reads are coroutines woken by ReplyNews through the event loop. After their
 * waits, check() and install() ask a lifetime token before touching a member, since the Updater
 * may be gone by then.
 */
#include "zq_updater/updater.h"

#include "zq_core/encoding.h"
#include "zq_crypto/primitives.h"
#include "zq_updater/update_exception.h"
#include "zq_updater/update_folder.h"
#include "zq_updater/updater_log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>

#include <coroutine>
#include <utility>

namespace zq {

namespace {

const QString officialMissing = QStringLiteral("The official download was not available.");
const QString notVerified = QStringLiteral("The update information could not be verified.");

// Resumes on the reply's next news (headers, data, its end) or when `seconds` pass on our timers,
// always on a later turn of the event loop; answers false when the time ran out.
class ReplyNews {
public:
    ReplyNews(QNetworkReply *reply, Timers &timers, double seconds) : _reply(reply), _timers(timers), _seconds(seconds) {}

    // With the reply already gone there is nothing to wait for; no state is made, and
    // await_resume() then answers true, so callers must test the reply again themselves.
    bool await_ready() const { return !_reply; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        _state = std::make_shared<State>();
        _state->handle = handle;
        _state->timers = &_timers;
        // The callbacks hold the state weakly: once the coroutine and its awaiter are destroyed, a
        // late signal or timer finds nothing to resume.
        std::weak_ptr<State> weak = _state;
        auto onEvent = [weak] {
            if (auto state = weak.lock())
                state->fire(false);
        };
        QNetworkReply *reply = _reply.data();
        _state->connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, onEvent);
        _state->connections << QObject::connect(reply, &QIODevice::readyRead, reply, onEvent);
        _state->connections << QObject::connect(reply, &QNetworkReply::finished, reply, onEvent);
        _state->connections << QObject::connect(reply, &QObject::destroyed, onEvent);
        _state->timer = _timers.singleShot(_seconds, [weak] {
            if (auto state = weak.lock()) {
                // The timer has just run out, so its id is cleared and fire() does not cancel it.
                state->timer = 0;
                state->fire(true);
            }
        });
    }
    bool await_resume() const { return !_state || !_state->timedOut; }

private:
    struct State {
        std::coroutine_handle<> handle;
        Timers *timers = nullptr;
        Timers::Id timer = 0;
        bool fired = false;
        bool timedOut = false;
        QList<QMetaObject::Connection> connections;
        void fire(bool byTimeout)
        {
            // Several events can come before the coroutine runs again, such as data and the end of
            // the reply. Only the first counts, as resuming the same handle twice would be
            // undefined.
            if (fired)
                return;
            fired = true;
            timedOut = byTimeout;
            for (const auto &connection : connections)
                QObject::disconnect(connection);
            if (timer)
                timers->cancel(timer);
            // Queued, so the coroutine does not run inside the reply's own signal or the timer's
            // callback, where it could destroy objects still in use.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [resume = handle] { resume.resume(); }, Qt::QueuedConnection);
        }
    };
    QPointer<QNetworkReply> _reply;
    Timers &_timers;
    double _seconds;
    std::shared_ptr<State> _state;
};

// Tells an HTTP answer, whatever its status, from a request that got no answer.
bool hasStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Gives 0 when no status has arrived, which fails the callers' comparison with 200.
int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Ends a reply whatever happens to the coroutine reading it.
struct ReplyHolder {
    QPointer<QNetworkReply> reply;
    ~ReplyHolder()
    {
        // The network manager owns its replies and may have deleted this one first; the QPointer
        // is null then.
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
};

// Reads a reply's body, at most `limit` bytes; `tooLarge` raises past it. Each wait allows
// `seconds`: the whole answer when `perChunk` is false, else each chunk.
QCoro::Task<QByteArray> readBody(QNetworkReply *replyPointer, Timers &timers, double seconds, qint64 limit,
                                 bool perChunk, std::function<void()> tooLarge)
{
    QPointer<QNetworkReply> reply(replyPointer);
    QByteArray body;
    Timers::Id overall = 0;
    bool timedOut = false;
    // One timer bounds the whole answer. Its abort makes the reply finish, which wakes the wait
    // below, and `timedOut` tells that end from an ordinary one.
    if (!perChunk)
        overall = timers.singleShot(seconds, [&timedOut, reply] {
            timedOut = true;
            if (reply)
                reply->abort();
        });
    for (;;) {
        if (!reply)
            throw std::runtime_error("the request ended");
        body += reply->readAll();
        // Measured on every pass, so an oversized body is cut off while it arrives. A body of
        // exactly `limit` bytes passes. `tooLarge` has to throw, or the loop would go on with an
        // aborted reply.
        if (body.size() > limit) {
            timers.cancel(overall);
            reply->abort();
            tooLarge();
        }
        if (reply->isFinished()) {
            body += reply->readAll();
            timers.cancel(overall);
            // An HTTP answer of any status is the caller's to judge; no answer at all is a failure.
            if (timedOut || (reply->error() != QNetworkReply::NoError && !hasStatus(reply)))
                throw std::runtime_error("the request failed");
            if (body.size() > limit)
                tooLarge();
            co_return body;
        }
        // When the overall timer does the bounding, the hour given here is just a ceiling well
        // above it; otherwise each piece of news starts a fresh wait of `seconds`.
        const bool inTime = co_await ReplyNews(reply.data(), timers, perChunk ? seconds : 3600.0);
        if (!inTime || timedOut) {
            timers.cancel(overall);
            throw std::runtime_error("the request timed out");
        }
    }
}

} // namespace

Updater::Updater(QString version, std::shared_ptr<Installer> installer, QString platform, Timers &timers, QUrl site,
                 QByteArray publicKey, QObject *parent)
    : QObject(parent)
    , saveDownload([](const QByteArray &bytes) { return UpdateFolder::saveDownload(bytes); })
    , _version(std::move(version))
    , _platform(std::move(platform))
    , _installer(std::move(installer))
    , _timers(timers)
    , _site(std::move(site))
    , _publicKey(std::move(publicKey))
    , _network(std::make_unique<QNetworkAccessManager>())
{
    // check() will return before fetching anything, so the message is set here.
    if (!looksForUpdates())
        _message = notLooking;
}

const QString Updater::notLooking = QStringLiteral("This build does not look for updates.");

// Ending the lifetime makes the tokens held by check() and install() read as dead. The network
// manager then deletes its open replies, which wakes the waiting coroutines on a later turn, and
// they leave without using this object.
Updater::~Updater()
{
    _lifetime.end();
}

QUrl Updater::builtInSite()
{
    return QUrl(QStringLiteral(ZQ_UPDATE_SITE));
}

// A key that cannot be decoded counts as no key: the result is empty and looksForUpdates() answers
// false.
QByteArray Updater::builtInPublicKey()
{
    return base64UrlDecode(QStringLiteral(ZQ_UPDATE_PUBLIC_KEY)).value_or(QByteArray());
}

QString Updater::platformKey()
{
    return QStringLiteral("linux-") + QSysInfo::currentCpuArchitecture();
}

// Lower-case hex, which is why install() lowers the release's own hash before comparing.
QString Updater::sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(sha256(bytes).toHex());
}

// Replaces whatever path the site has: "/app" becomes "/updates.json", with scheme, host and port
// kept.
QUrl Updater::feed() const
{
    QUrl url = _site;
    url.setPath(QStringLiteral("/updates.json"));
    return url;
}

QCoro::Task<QByteArray> Updater::_fetchFeed()
{
    QNetworkRequest request(feed());
    // Asks caches on the way to check with the site first, so a stale feed does not hide a new
    // release.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    ReplyHolder holder{_network->get(request)};
    const auto unavailable = [] { throw UpdateException(QStringLiteral("Update information is unavailable. Try again later.")); };
    // The limit is one below the manifest's, so a feed of exactly `manifestLimit` bytes is already
    // refused.
    QByteArray body = co_await readBody(holder.reply, _timers, feedSeconds, Release::manifestLimit - 1, false, [&] {
        qCWarning(zqUpdater) << "updater: the feed is larger than" << Release::manifestLimit - 1 << "bytes";
        unavailable();
    });
    // readBody() returns the body of an answer with any status, an error page included, so the
    // status is judged here before the body is used.
    if (!holder.reply || statusOf(holder.reply) != 200) {
        qCWarning(zqUpdater) << "updater: the feed answered status" << (holder.reply ? statusOf(holder.reply) : 0);
        unavailable();
    }
    co_return body;
}

// Waits for the headers first, so a redirect or a "not found" is turned down before its body is
// read. The body then gets `downloadSeconds` per chunk, which lets a slow but steady download run
// longer than a minute in all.
QCoro::Task<QByteArray> Updater::_download(QUrl url)
{
    QNetworkRequest request(url);
    // Qt follows redirects by default; a release is fetched from the site or not at all.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    ReplyHolder holder{_network->get(request)};
    // Ends on a status, on a reply that finished without one, or on a reply that is gone; the last
    // two count as status 0 below.
    while (holder.reply && !hasStatus(holder.reply) && !holder.reply->isFinished()) {
        if (!co_await ReplyNews(holder.reply.data(), _timers, downloadSeconds))
            throw std::runtime_error("the download did not begin in time");
    }
    if (!holder.reply || statusOf(holder.reply) != 200) {
        qCWarning(zqUpdater) << "updater: the download answered status" << (holder.reply ? statusOf(holder.reply) : 0);
        throw UpdateException(officialMissing);
    }
    // 64 MiB is 67108864 bytes: a file of that size passes and one byte more raises.
    co_return co_await readBody(holder.reply, _timers, downloadSeconds, downloadLimit, true, [] {
        qCWarning(zqUpdater) << "updater: the download is larger than" << downloadLimit << "bytes";
        throw UpdateException(officialMissing);
    });
}

QCoro::Task<void> Updater::check(bool announce)
{
    // Counted before the early return, so a check asked for while busy or without a key is
    // included.
    ++_checks;
    _lastCheckAnnounced = announce;
    // A build without a key can trust no feed, so it asks none.
    if (_busy || !looksForUpdates())
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    _busy = true;
    emit changed();
    try {
        const QByteArray body = co_await _fetchFeed();
        if (!alive.alive())
            co_return;
        // The order matters: the release is parsed, then its fields are held against the site,
        // then its signature is verified, and a failure at any step throws before consider() can
        // store it.
        const std::optional<Release> release = Release::fromManifest(QString::fromUtf8(body), _platform);
        if (!release) {
            qCWarning(zqUpdater).noquote() << "updater: the feed holds no readable release for" << _platform;
            throw UpdateException(notVerified);
        }
        if (!release->isValid(_site)) {
            qCWarning(zqUpdater).noquote() << "updater: rejected release" << release->version << "- its link or fields do not fit"
                                           << _site.host();
            throw UpdateException(notVerified);
        }
        if (!release->isSignedBy(_publicKey, _platform)) {
            qCWarning(zqUpdater).noquote() << "updater: rejected release" << release->version
                                           << (release->signature.isEmpty() ? "- it carries no signature" : "- its signature does not verify");
            throw UpdateException(notVerified);
        }
        consider(*release, announce);
    } catch (const UpdateException &failure) {
        if (!alive.alive())
            co_return;
        qCWarning(zqUpdater).noquote() << "updater: the check failed:" << failure.message();
        _message = QStringLiteral("Couldn’t check for updates. ") + failure.message();
    } catch (const std::exception &failure) {
        if (!alive.alive())
            co_return;
        qCWarning(zqUpdater) << "updater: the check failed:" << failure.what();
        _message = QStringLiteral("Couldn’t check for updates. Check your connection and try again.");
    }
    _busy = false;
    emit changed();
}

void Updater::consider(const Release &release, bool announce)
{
    if (Release::isNewer(release.version, _version)) {
        qCInfo(zqUpdater).noquote() << "updater: version" << release.version << "is available";
        _available = release;
        _message = QStringLiteral("Version ") + release.version + QStringLiteral(" is ready.");
        // Say 1.2 runs and the feed has 1.3. The first announced check raises the prompt and later
        // ones do not, even after it is dismissed; 1.4 would prompt again. An unannounced check
        // leaves `_promptedVersion` alone, so a later announced one can still prompt.
        if (announce && _promptedVersion != release.version) {
            _promptedVersion = release.version;
            _prompt = release;
            _error.reset();
            _failed = false;
        }
    } else {
        // The feed may have gone back to an older release, so an earlier offer is withdrawn.
        _available.reset();
        _prompt.reset();
        _message = QStringLiteral("You’re up to date (") + _version + QStringLiteral(").");
    }
}

// Hides the prompt but keeps `_available`, so install() still works afterwards.
void Updater::dismissPrompt()
{
    _prompt.reset();
    emit changed();
}

QCoro::Task<void> Updater::install()
{
    if (_busy || !_available)
        co_return;
    const LifetimeGuard::Token alive = _lifetime.token();
    // Copied, because consider() could replace `_available` while this coroutine waits.
    const Release release = *_available;
    _busy = true;
    _error.reset();
    _failed = false;
    _message = QStringLiteral("Downloading and checking the update…");
    emit changed();
    // Declared outside the try, so the failure branch below can find the folder to remove.
    QString zipPath;
    std::optional<QString> failure;
    try {
        const QByteArray bytes = co_await _download(release.url);
        if (!alive.alive())
            co_return;
        // Compared while the bytes are still in memory; a mismatch is not written to disk.
        if (sha256Hex(bytes) != release.sha256.toLower()) {
            qCWarning(zqUpdater).noquote() << "updater: the download of" << release.version << "does not match its hash";
            throw UpdateException(QStringLiteral("The download didn’t match its verification hash. Nothing was installed."));
        }
        zipPath = saveDownload(bytes);
        qCInfo(zqUpdater).noquote() << "updater: version" << release.version << "downloaded and verified; installing";
        // No answer means the installer carries on by itself. A text is an instruction for the
        // user, shown as message and error while `_failed` stays false, which sets it apart from a
        // failure.
        const std::optional<QString> answer = co_await _installer->install(_version, release, zipPath);
        if (!alive.alive())
            co_return;
        if (answer) {
            qCInfo(zqUpdater).noquote() << "updater: the installer left the last step to the user";
            _message = *answer;
            _error = *answer;
        } else {
            _message = QStringLiteral("Installing. Vimbo Zorli will reopen…");
        }
    } catch (const UpdateException &error) {
        failure = error.message();
        qCWarning(zqUpdater).noquote() << "updater: version" << release.version << "not installed:" << error.message();
    } catch (const std::exception &error) {
        failure = QStringLiteral("The update could not be downloaded.");
        qCWarning(zqUpdater).noquote() << "updater: version" << release.version << "not installed:" << error.what();
    }
    // The catch blocks above touch nothing but locals, so this one test covers both before the
    // members are used.
    if (!alive.alive())
        co_return;
    if (failure) {
        // Nothing of a failed attempt is kept.
        if (!zipPath.isEmpty())
            UpdateFolder::removeFor(zipPath);
        _message = QStringLiteral("Update not installed. ") + *failure;
        _error = _message;
        _failed = true;
    }
    _busy = false;
    emit changed();
}

} // namespace zq
