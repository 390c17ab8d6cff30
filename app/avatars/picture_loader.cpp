/*
 * Loads pictures from web addresses and remembers both the bytes and the failures per address.
 * picture answers a view at once from the cache and otherwise starts _run, which reports through
 * loaded or failed. load does the work: it follows redirects itself, one _fetch per hop, under a
 * single time budget, and keeps bytes only after they have decoded. Sizes, schemes and status
 * codes are checked at each hop.
 */
#include "app/avatars/picture_loader.h"

#include "app/avatars/guarded_picture.h"
#include "app/avatars/remote_picture_cache.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace zq {

namespace {

bool isHttps(const QUrl &url)
{
    // QUrl lower-cases the scheme, so "HTTPS" passes too; an address without a host does not.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

PictureLoader::PictureLoader(QObject *parent) : QObject(parent)
{
    // The other constructor takes any function in this place, so load never depends on the network
    // directly.
    _fetch = [this](QUrl url, double deadline) { return _network(std::move(url), deadline); };
}

PictureLoader::PictureLoader(Fetch fetch, QObject *parent) : QObject(parent), _fetch(std::move(fetch))
{
}

PictureLoader::~PictureLoader()
{
    _lifetime.end();
}

PictureLoader &PictureLoader::shared()
{
    static PictureLoader *loader = new PictureLoader();
    return *loader;
}

std::optional<QImage> PictureLoader::picture(const QString &url, QSize shown)
{
    // Must match the key that load decodes under, or a finished picture would not be found here.
    const QString key = QStringLiteral("url:") + url;
    if (std::optional<QImage> hit = RemotePictureCache::cached(key, shown))
        return hit;
    const auto bytes = _bytes.constFind(url);
    // Bytes already held are decoded again for another size without a new request.
    if (bytes != _bytes.constEnd())
        return RemotePictureCache::decoded(key, *bytes, shown);
    // A failed address is not tried again from here, though a direct call of load still does so.
    if (!_running.contains(url) && !_failed.contains(url)) {
        // Inserted before _run starts, because a refusal such as notHttps can finish _run within
        // the call, and its remove must find the entry.
        _running.insert(url);
        _run(url, shown);
    }
    return std::nullopt;
}

QCoro::Task<void> PictureLoader::_run(QString url, QSize shown)
{
    const LifetimeGuard::Token alive = _lifetime.token();
    std::variant<QImage, Refusal> result = co_await load(url, shown);
    if (!alive.alive())
        co_return;
    _running.remove(url);
    if (std::holds_alternative<QImage>(result)) {
        emit loaded(url);
    } else {
        _failed.insert(url);
        emit failed(url);
    }
}

QCoro::Task<std::variant<QImage, PictureLoader::Refusal>> PictureLoader::load(QString url, QSize shown)
{
    QUrl at(url);
    if (!isHttps(at))
        co_return Refusal::notHttps;
    const LifetimeGuard::Token alive = _lifetime.token();
    QElapsedTimer spent;
    spent.start();
    for (int hop = 0;; ++hop) {
        // The budget covers all hops together: if the first took 2 seconds, the next gets kSeconds
        // minus 2.
        const double left = kSeconds - spent.elapsed() / 1000.0;
        if (left <= 0)
            co_return Refusal::noAnswer;
        const Hop answer = co_await _fetch(at, left);
        if (!alive.alive())
            co_return Refusal::noAnswer;
        // The body is measured here as well, since a _fetch given from outside need not enforce
        // the limit.
        if (answer.tooLarge || answer.body.size() > kMaxBytes)
            co_return Refusal::tooLarge;
        if (answer.status >= 300 && answer.status < 400) {
            // Resolves relative targets against the current address, so "/b.png" stays on the same
            // host. The scheme is checked before the next request, so a redirect cannot lead to
            // plain http.
            const QUrl next = at.resolved(answer.redirect);
            if (!isHttps(next))
                co_return Refusal::redirectNotHttps;
            // Counts redirects, not requests: with a limit of 3, hops 0 to 2 may redirect and a
            // redirect from hop 3 is refused.
            if (hop + 1 > kMaxRedirects)
                co_return Refusal::tooManyRedirects;
            at = next;
            continue;
        }
        if (answer.status == 0)
            co_return Refusal::noAnswer;
        if (answer.status < 200 || answer.status >= 300)
            co_return Refusal::badStatus;
        std::optional<QImage> image = RemotePictureCache::decoded(QStringLiteral("url:") + url, answer.body, shown);
        if (!image)
            co_return Refusal::undecodable;
        // Stored under the address first asked for, not the redirect's target, because picture
        // looks it up by that.
        _bytes.insert(url, answer.body);
        co_return *image;
    }
}

QCoro::Task<PictureLoader::Hop> PictureLoader::_network(QUrl url, double deadline)
{
    if (!_manager)
        _manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Leaves redirects to load, which checks each target before it is requested.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(deadline * 1000));
    QPointer<QNetworkReply> reply = _manager->get(request);
    bool tooLarge = false;
    // The transfer timeout only notices a stalled connection; this timer also ends one that keeps
    // trickling past the deadline. With the reply as its context it never fires on a deleted one.
    QTimer::singleShot(int(deadline * 1000), reply, [reply] {
        if (reply)
            reply->abort();
    });
    // Refuses by the stated length before the body arrives.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // Catches replies whose length is not stated or is stated too small, by counting what really
    // came in.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > kMaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    co_await qCoro(reply.data()).waitForFinished();
    Hop hop;
    if (!reply)
        co_return hop;
    hop.tooLarge = tooLarge;
    hop.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    hop.redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!tooLarge)
        hop.body = reply->read(kMaxBytes + 1);
    if (hop.body.size() > kMaxBytes)
        hop.tooLarge = true;
    reply->deleteLater();
    co_return hop;
}

} // namespace zq
