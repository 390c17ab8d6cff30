/*
 * Carries out the relay client's HTTP exchanges and keeps the state they share. A JSON call goes
 * through exchange(), which fetches a token, sends, waits, decodes, opens or locks encrypted items
 * and turns failures into ZqFailure; request(), snapshotOf() and sync() shape its result, while
 * binary() returns raw bytes and leaves the status to its caller. The shared Impl outlives the
 * RelayClient while a coroutine holds it, so the destructor only marks it dropped and queues an
 * abort. sync() also relies on a revision, a kept snapshot and a reset counter, changed together
 * by resetSync().
 */
#include "zq_api/relay_client_p.h"

#include "zq_api/reply_wait_p.h"
#include "zq_core/encoding.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace zq {

namespace {

const QString kSyncPath = QStringLiteral("v2/sync");

// The outcome of one exchange. Status, headers and body carry meaning only when neither timedOut
// nor failed is set.
struct HttpResult {
    bool timedOut = false;
    bool failed = false;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// Errors that mean no usable HTTP reply (as opposed to an error status, which is a reply).
bool transportFailed(QNetworkReply::NetworkError error)
{
    // Qt numbers network and proxy errors from 1 to 199, while errors made from an HTTP status
    // start at 201. A 404 arrives as ContentNotFoundError (203) and is no transport failure; an
    // aborted reply gives OperationCanceledError (5) and is one.
    const int code = static_cast<int>(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

// Waits for status and headers for at most `seconds` (from the send), then for the body without a limit.
QCoro::Task<HttpResult> awaitReply(Timers &timers, QNetworkReply *sent, double seconds)
{
    // The reply can be deleted while this coroutine is suspended, so the pointer is checked again
    // after both waits.
    QPointer<QNetworkReply> reply = sent;
    HttpResult result;
    // Awaiters are named: GCC 12 may destroy a temporary awaiter twice.
    detail::ReplyWait headers(sent, timers, seconds, true);
    const bool inTime = co_await headers;
    if (!reply) {
        result.failed = true;
        co_return result;
    }
    if (!inTime) {
        result.timedOut = true;
        reply->abort();
        reply->deleteLater();
        co_return result;
    }
    detail::ReplyWait body(reply.data(), timers, 0, false);
    co_await body;
    if (!reply) {
        result.failed = true;
        co_return result;
    }
    // Without a status attribute there was no HTTP answer. A status such as 500 takes the other
    // branch and keeps its body, where exchange() looks for the error text.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || transportFailed(reply->error())) {
        result.failed = true;
    } else {
        result.status = status.toInt();
        result.headers = reply->rawHeaderPairs();
        result.body = reply->readAll();
    }
    reply->deleteLater();
    co_return result;
}

// The body as text in the character set its Content-Type names; UTF-8 when it names none we know.
QString decodeText(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray item = part.trimmed();
        // The name is matched in any letter case, but the value is cut from the original bytes
        // after the 8 characters of "charset=". A part like Charset="utf-8" leaves utf-8, without
        // its quotes.
        if (item.toLower().startsWith("charset=")) {
            charset = item.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// The decoded reply: an empty text is an empty object; text that does not parse is none.
std::optional<QJsonValue> decodeJson(const QString &text)
{
    // A reply without a body, such as a 204, thus passes exchange()'s test for an object.
    if (text.isEmpty())
        return QJsonValue(QJsonObject());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return QJsonValue(document.object());
    return QJsonValue(document.array());
}

void trackReply(QList<QPointer<QNetworkReply>> &inFlight, QNetworkReply *reply)
{
    inFlight.removeAll(nullptr);
    inFlight.append(reply);
}

void untrackReply(QList<QPointer<QNetworkReply>> &inFlight, QNetworkReply *reply)
{
    // The reply may already be deleted at this point; its address is only compared, not followed.
    inFlight.removeIf([reply](const QPointer<QNetworkReply> &tracked) { return !tracked || tracked == reply; });
}

} // namespace

// The clock and timers are held by reference and must outlive each coroutine that still holds this
// object, which can be later than the end of the RelayClient. lockedReason starts with a callable,
// so it can be asked before setLockedReason() is called.
RelayClient::Impl::Impl(BackendConfig config, Clock &clock, Timers &timers, QString deviceName,
                        std::optional<QString> installId, TokenProvider tokenProvider)
    : config(std::move(config)), clock(clock), timers(timers), deviceName(std::move(deviceName)),
      installId(std::move(installId)), tokenProvider(std::move(tokenProvider)), nam(std::make_unique<QNetworkAccessManager>()),
      lockedReason([] { return LockedReason::unlocking; })
{
}

RelayClient::Impl::~Impl() = default;

// Joins the relay's address and a path with a slash, so the path must not begin with one. It must
// already be percent-encoded and may include a query, as in "v2/people?q=a+b".
QUrl RelayClient::Impl::url(const QString &path) const
{
    // From the encoded form, so each percent-encoded segment reaches the wire as it is.
    return QUrl::fromEncoded(config.relay().toEncoded() + '/' + path.toUtf8(), QUrl::StrictMode);
}

QList<QPair<QByteArray, QByteArray>> RelayClient::Impl::deviceHeaders() const
{
    QList<QPair<QByteArray, QByteArray>> headers;
    // The name may hold characters a header can't carry, so it is percent-encoded with ! * ' ( )
    // left alone: "Desk (2)" is sent as "Desk%20(2)". An empty name sends no header.
    if (!deviceName.isEmpty())
        headers.append(qMakePair(QByteArray("X-ZQ-Device"), QUrl::toPercentEncoding(deviceName, "!*'()")));
    headers.append(qMakePair(QByteArray("X-ZQ-Platform"), QByteArray("macos")));
    if (installId && !installId->isEmpty())
        headers.append(qMakePair(QByteArray("X-ZQ-Install"), installId->toUtf8()));
    return headers;
}

// Turns encrypted items into placeholders while there is no sealer. An item counts as encrypted
// when it has a non-null envelope; others keep their content. For {"id": 1, "envelope": {...}}
// both fields stay, and gesture, text, surprise and locked are set over whatever was there.
void RelayClient::Impl::lockedUntilKeys(QJsonObject &reply, const QString &text) const
{
    auto lock = [&text](QJsonValue item) -> QJsonValue {
        if (!item.isObject())
            return item;
        QJsonObject object = item.toObject();
        const QJsonValue envelope = object.value(QStringLiteral("envelope"));
        if (envelope.isUndefined() || envelope.isNull())
            return item;
        object.insert(QStringLiteral("gesture"), QStringLiteral("wave"));
        object.insert(QStringLiteral("text"), text);
        object.insert(QStringLiteral("surprise"), QJsonValue::Null);
        object.insert(QStringLiteral("locked"), true);
        return object;
    };
    for (const QString &key : {QStringLiteral("moments"), QStringLiteral("groupMoments")}) {
        const QJsonValue list = reply.value(key);
        if (!list.isArray())
            continue;
        QJsonArray items = list.toArray();
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i] = lock(items.at(i));
        reply.insert(key, items);
    }
    if (reply.contains(QStringLiteral("moment")))
        reply.insert(QStringLiteral("moment"), lock(reply.value(QStringLiteral("moment"))));
}

// Guards sending: it passes when a sealer is set or encryption is not expected, and otherwise
// throws the failure for the current reason. The reason is asked for afresh, since it can change
// while keys are missing.
void RelayClient::Impl::mustBeUnlocked() const
{
    if (sealer || !e2eeExpected)
        return;
    if (lockedReason() == LockedReason::needsLink)
        throw ZqFailure(ZqFailure::linkFirst());
    throw ZqFailure(ZqFailure::stillUnlocking());
}

void RelayClient::Impl::abortAll()
{
    // Works on a copy because abort() can emit finished() at once and so resume an exchange that
    // removes its entry from inFlight. The null check covers replies already deleted.
    const auto replies = inFlight;
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply)
            reply->abort();
    }
}

QCoro::Task<RelayClient::Impl::JsonReply> RelayClient::Impl::exchange(QString path, QByteArray method,
                                                                      std::optional<OrderedJson> body)
{
    auto self = shared_from_this();
    const QString token = co_await tokenProvider();
    // The client may have been dropped during the token fetch, when there was no reply yet for
    // abortAll() to cut, so the request is stopped here.
    if (dropped)
        throw ZqFailure(ZqFailure::unreachable());
    const bool isSync = path == kSyncPath;

    QNetworkRequest request(url(path));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-ZQ-Capabilities", (sealer || e2eeExpected) ? "partner-greetings-v1,library-v2,e2ee-v1"
                                                                        : "partner-greetings-v1,library-v2");
    for (const auto &[name, value] : deviceHeaders())
        request.setRawHeader(name, value);
    // Read after the token wait, so a resetSync() during that wait already leaves the header out.
    if (isSync && revision)
        request.setRawHeader("X-ZQ-Revision", revision->toUtf8());

    QNetworkReply *reply = body ? nam->sendCustomRequest(request, method, body->toJson())
                                : nam->sendCustomRequest(request, method);
    trackReply(inFlight, reply);
    if (isSync)
        syncReply = reply;
    // A sync gets the longer limit because the relay may hold it open before answering.
    const HttpResult http = co_await awaitReply(timers, reply, isSync ? 35.0 : 15.0);
    untrackReply(inFlight, reply);
    if (http.timedOut)
        throw ZqFailure(ZqFailure::tookTooLong());
    if (http.failed)
        throw ZqFailure(ZqFailure::unreachable());

    // Comes before decoding, as a 304 has no body. If a reset emptied lastSync meanwhile, the 304
    // falls through to the error below, which sync() catches before starting over.
    if (isSync && http.status == 304 && lastSync)
        co_return JsonReply{{}, std::nullopt, true};

    const std::optional<QJsonValue> decoded = decodeJson(decodeText(http.body, http.header("Content-Type")));
    if (http.status >= 200 && http.status <= 299) {
        if (!decoded || !decoded->isObject())
            throw ZqFailure(ZqFailure::unreadable());
        JsonReply result{decoded->toObject(), std::nullopt, false};
        // The sealer is read once the reply is in, so one set during the exchange already applies.
        // It is awaited only if the reply holds a list or item that may be encrypted.
        if (MessageSealer *opener = sealer) {
            if (result.object.value(QStringLiteral("moments")).isArray() ||
                result.object.value(QStringLiteral("groupMoments")).isArray() ||
                result.object.value(QStringLiteral("moment")).isObject())
                co_await opener->openReply(result.object);
        } else if (e2eeExpected) {
            lockedUntilKeys(result.object, RelayClient::lockedText(lockedReason()));
        }
        if (isSync && http.hasHeader("X-ZQ-Revision"))
            result.revision = QString::fromUtf8(http.header("X-ZQ-Revision"));
        co_return result;
    }

    // An unreadable error body still gives a failure: a 503 with an HTML page yields the status
    // text for 503, no reason and an empty object as details.
    const QJsonObject error = (decoded && decoded->isObject()) ? decoded->toObject() : QJsonObject();
    const QJsonValue text = error.value(QStringLiteral("error"));
    const QJsonValue reason = error.value(QStringLiteral("reason"));
    throw ZqFailure(text.isString() ? text.toString() : ZqFailure::statusText(http.status),
                    reason.isString() ? std::optional<QString>(reason.toString()) : std::nullopt, http.status, error);
}

QCoro::Task<QJsonObject> RelayClient::Impl::request(QString path, QByteArray method, std::optional<OrderedJson> body)
{
    auto self = shared_from_this();
    JsonReply reply = co_await exchange(std::move(path), std::move(method), std::move(body));
    co_return std::move(reply.object);
}

// The snapshot goes to the caller alone; lastSync and the revision change only in sync() and
// resetSync().
QCoro::Task<Snapshot> RelayClient::Impl::snapshotOf(QString path, QByteArray method, std::optional<OrderedJson> body)
{
    auto self = shared_from_this();
    JsonReply reply = co_await exchange(std::move(path), std::move(method), std::move(body));
    co_return Snapshot::fromJson(reply.object);
}

QCoro::Task<Snapshot> RelayClient::Impl::sync()
{
    auto self = shared_from_this();
    // A reset while the poll is on its way cuts it: its answer belongs to what was forgotten, so
    // the poll starts over and fetches everything.
    for (;;) {
        // Marks the state this round starts from. If it is 3 and resetSync() makes it 4, the cut
        // poll fails, 3 differs from 4, and the next round sends no revision.
        const int resets = syncResets;
        std::optional<JsonReply> reply;
        try {
            reply = co_await exchange(kSyncPath, "GET", std::nullopt);
        } catch (const ZqFailure &) {
            if (resets == syncResets || dropped)
                throw;
        }
        // Also discards a reply that did arrive after a reset. It must come before reply is used,
        // since reply is empty after a caught failure.
        if (resets != syncResets)
            continue;
        if (reply->unchanged) {
            const Snapshot kept = *lastSync; // a copy: QCoro moves from a non-const lvalue
            co_return kept;
        }
        Snapshot snapshot = Snapshot::fromJson(reply->object);
        // Only a reply that was read in full moves the revision.
        if (reply->revision)
            revision = reply->revision;
        lastSync = snapshot;
        co_return snapshot;
    }
}

// Like exchange() but without JSON, encryption or status handling: a 404 or 500 comes back as a
// normal reply for the caller to judge. Timeouts and broken connections both become the
// unreachable failure.
QCoro::Task<RawReply> RelayClient::Impl::binary(QString path, QByteArray method, std::optional<QByteArray> body,
                                                QList<QPair<QByteArray, QByteArray>> extraHeaders)
{
    auto self = shared_from_this();
    const QString token = co_await tokenProvider();
    if (dropped)
        throw ZqFailure(ZqFailure::unreachable());

    QNetworkRequest request(url(path));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    for (const auto &[name, value] : deviceHeaders())
        request.setRawHeader(name, value);
    // Set last, so an extra header replaces one of the same name set above.
    for (const auto &[name, value] : extraHeaders)
        request.setRawHeader(name, value);

    QNetworkReply *reply = body ? nam->sendCustomRequest(request, method, *body) : nam->sendCustomRequest(request, method);
    trackReply(inFlight, reply);
    const HttpResult http = co_await awaitReply(timers, reply, 30.0);
    untrackReply(inFlight, reply);
    if (http.timedOut || http.failed)
        throw ZqFailure(ZqFailure::unreachable());
    co_return RawReply{http.status, http.headers, http.body};
}

RelayClient::RelayClient(BackendConfig config, Clock &clock, Timers &timers, QString deviceName,
                         std::optional<QString> installId, TokenProvider tokenProvider)
    : _d(std::make_shared<Impl>(std::move(config), clock, timers, std::move(deviceName), std::move(installId),
                                std::move(tokenProvider)))
{
}

RelayClient::~RelayClient()
{
    // Exchanges still waiting for a token see this flag and stop. Those already sent are cut by
    // the queued abort, whose lambda keeps the state alive until it has run.
    _d->dropped = true;
    // Abort on a later turn, so no caller resumes inside this destructor.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [d = _d] { d->abortAll(); }, Qt::QueuedConnection);
}

QString RelayClient::deviceName() const { return _d->deviceName; }
std::optional<QString> RelayClient::installId() const { return _d->installId; }
MessageSealer *RelayClient::sealer() const { return _d->sealer; }
void RelayClient::setSealer(MessageSealer *sealer) { _d->sealer = sealer; }
bool RelayClient::e2eeExpected() const { return _d->e2eeExpected; }
void RelayClient::setE2eeExpected(bool expected) { _d->e2eeExpected = expected; }
void RelayClient::setLockedReason(std::function<LockedReason()> lockedReason) { _d->lockedReason = std::move(lockedReason); }
LockedReason RelayClient::lockedReason() const { return _d->lockedReason(); }
QString RelayClient::lockedText() const { return lockedText(lockedReason()); }

QString RelayClient::lockedText(LockedReason reason)
{
    return reason == LockedReason::needsLink ? QStringLiteral("🔒 Link this device to read this message.")
                                             : QStringLiteral("🔒 Unlocking this message…");
}

std::optional<QString> RelayClient::revision() const { return _d->revision; }

void RelayClient::resetSync()
{
    // The two are cleared together: with a revision still sent, the relay could answer 304 when no
    // snapshot is kept to return.
    _d->revision.reset();
    _d->lastSync.reset();
    // Counted even when no poll is in flight, so a sync still fetching its token notices the reset
    // too. The poll is the context of the queued call below, which is discarded if the reply is
    // deleted first.
    ++_d->syncResets;
    // Cut on a later turn, so the poll's caller never resumes inside this call.
    if (QNetworkReply *poll = _d->syncReply)
        QMetaObject::invokeMethod(
            poll, [poll] { poll->abort(); }, Qt::QueuedConnection);
}

QList<QPair<QByteArray, QByteArray>> RelayClient::deviceHeaders() const
{
    return _d->deviceHeaders();
}

QString RelayClient::segment(const QString &identifier)
{
    // URLs resolve "." and ".." however they are encoded, so those can never be one segment.
    if (identifier.isEmpty() || identifier == QLatin1String(".") || identifier == QLatin1String(".."))
        throw ZqFailure(QStringLiteral("That item has an identifier the app can't use."));
    return pathSegment(identifier);
}

// Takes the relay's own error text from the body if there is one, or else the text for the status.
// Unlike exchange(), it passes on no reason and no details.
ZqFailure RelayClient::problem(const RawReply &reply)
{
    QByteArray contentType;
    for (const auto &[name, value] : reply.headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            contentType = value;
    }
    const std::optional<QJsonValue> decoded = decodeJson(decodeText(reply.body, contentType));
    if (decoded && decoded->isObject()) {
        const QJsonValue error = decoded->toObject().value(QStringLiteral("error"));
        if (error.isString())
            return ZqFailure(error.toString(), std::nullopt, reply.status);
    }
    return ZqFailure(ZqFailure::statusText(reply.status), std::nullopt, reply.status);
}

} // namespace zq
