/*
 * Turns a ZorliRequest into one HTTP POST, waits for the answer and reads it as a reply or a
 * ZorliError. run drives the path: build checks the request and shapes it for its provider, the
 * coroutine collects status and body under two deadlines, and decode interprets the text by
 * provider and status. ReplyNews wakes the coroutine when the reply changes, and Deadline aborts
 * the reply when time runs out. The rules, network and timers are held by reference and must
 * outlive the object and its running tasks.
 */
#include "zq_zorli/zorli_providers.h"

#include "zq_core/ordered_json.h"
#include "zq_core/text.h"
#include "zq_zorli/zorli_error.h"
#include "zq_zorli/zorli_log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <cmath>
#include <coroutine>
#include <memory>

namespace zq {

namespace {

// Suspends until the reply has news: headers, data, its end or its abort.
class ReplyNews {
public:
    explicit ReplyNews(QNetworkReply *reply) : _reply(reply) {}

    // Skips the wait when there is already something to act on. Without the check for unread bytes
    // or a finished reply, news that came before the signals were connected would leave the
    // coroutine waiting for a signal that has already gone by. A deleted reply also counts as
    // ready.
    bool await_ready() const { return !_reply || _reply->isFinished() || _reply->bytesAvailable() > 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The awaiter holds the only lasting strong reference to the state, and the signal
        // handlers hold weak ones. If the awaiter goes away first, a later signal finds no state
        // and does nothing.
        auto state = std::make_shared<State>();
        state->handle = handle;
        std::weak_ptr<State> weak = state;
        auto onEvent = [weak] {
            if (auto alive = weak.lock())
                alive->fire();
        };
        QNetworkReply *reply = _reply.data();
        // The reply is also the context object, so the handlers run in its thread. Several signals
        // can arrive for one wait, and the first one settles it.
        state->connections << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, onEvent);
        state->connections << QObject::connect(reply, &QIODevice::readyRead, reply, onEvent);
        state->connections << QObject::connect(reply, &QNetworkReply::finished, reply, onEvent);
        state->connections << QObject::connect(reply, &QObject::destroyed, reply, onEvent);
        _state = std::move(state);
    }
    void await_resume() const {}

private:
    struct State {
        std::coroutine_handle<> handle;
        bool fired = false;
        QList<QMetaObject::Connection> connections;
        void fire()
        {
            // readyRead and finished may both arrive before the queued resume runs. The flag and
            // the disconnects let one wait queue one resume, since resuming the same suspension
            // twice would be undefined.
            if (fired)
                return;
            fired = true;
            for (const auto &connection : connections)
                QObject::disconnect(connection);
            // Never resume inside the reply's own signal.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [resume = handle] { resume.resume(); },
                                      Qt::QueuedConnection);
        }
    };

    QPointer<QNetworkReply> _reply;
    std::shared_ptr<State> _state;
};

// Aborts the reply when the time is up, on our timers (virtual time in tests); ends with its scope.
class Deadline {
public:
    Deadline(Timers &timers, double seconds, QNetworkReply *reply, bool *timedOut) : _timers(timers)
    {
        // The flag is set before the abort, so the coroutine woken by the abort sees that time ran
        // out and not just a failed request. The QPointer covers a reply deleted before the timer
        // fires. The flag is a plain pointer and must outlive this object.
        _id = timers.singleShot(seconds, [reply = QPointer<QNetworkReply>(reply), timedOut] {
            *timedOut = true;
            if (reply)
                reply->abort();
        });
    }
    // Cancelling at the end of the scope keeps the header timer from aborting the reply while its
    // body is being read.
    ~Deadline() { _timers.cancel(_id); }
    // A copy would share the timer id and cancel the original's timer when it was destroyed.
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    Timers &_timers;
    Timers::Id _id = 0;
};

// Qt sets this attribute once a status has arrived. A request that fails to connect can finish
// without it, which is how run tells no answer from an error answer.
bool hasStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// The body as text by the response's charset; none when it does not decode.
std::optional<QString> decodeBody(const QByteArray &bytes, const QByteArray &contentType)
{
    QByteArray charset;
    bool json = false;
    const QList<QByteArray> parts = contentType.split(';');
    if (!parts.isEmpty())
        json = parts.first().trimmed().toLower() == "application/json";
    // Parameters start after the media type. For `application/json; charset="UTF-8"` the second
    // part passes the test, mid(8) skips "charset=" and the quotes are removed, which leaves
    // UTF-8. If charset appears more than once, the last one counts.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        if (part.toLower().startsWith("charset="))
            charset = part.mid(8).trimmed().replace('"', "");
    }
    // Without a charset, JSON is read as UTF-8 and other types as ISO-8859-1.
    if (charset.isEmpty())
        charset = json ? QByteArray("utf-8") : QByteArray("iso-8859-1");
    // Stateless makes a character cut off at the end an error. Otherwise the decoder would hold
    // its bytes back for a next call that never comes.
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    // A charset name that Qt does not know gives none, the same as bytes that do not decode.
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Anything but an object becomes an empty one, so nested lookups in decode can be chained: a
// missing level ends in an undefined value that fails the final string check.
QJsonObject objectOf(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace

ZorliProviders::Addresses ZorliProviders::Addresses::standard()
{
    return {QUrl(QStringLiteral("https://api.openai.com")), QUrl(QStringLiteral("https://api.anthropic.com")),
            QUrl(QStringLiteral("https://generativelanguage.googleapis.com"))};
}

// The model pattern admits 1 to 80 letters, digits, dots, underscores, colons and hyphens. It has
// no slash, percent sign or question mark, which matters because the Gemini model name becomes
// part of the URL path.
ZorliProviders::ZorliProviders(const ZorliRules &rules, QUrl hosted, QNetworkAccessManager &network, Timers &timers,
                               Addresses addresses)
    : _rules(rules)
    , _hosted(std::move(hosted))
    , _network(network)
    , _timers(timers)
    , _addresses(std::move(addresses))
    , _model(QStringLiteral("^[A-Za-z0-9._:-]{1,80}$"))
{
    _model.optimize();
}

// Must run before a provider's case reads request.key, because that optional is dereferenced
// without another check.
void ZorliProviders::_needKey(const ZorliRequest &request, const QString &providerWord) const
{
    if (!request.key || request.key->isEmpty() || !_model.match(request.model).hasMatch())
        throw ZorliError(QStringLiteral("Add your ") + providerWord + QStringLiteral(" key and model in Zorli settings."));
}

ZorliHttpRequest ZorliProviders::build(const ZorliRequest &request) const
{
    // normalized gives either an empty list or one that ends with a user turn, so the last text is
    // what the user is asking now. A blank one is refused here, before anything is sent.
    const QList<ZorliTurn> turns = _rules.normalized(request.turns);
    if (turns.isEmpty() || turns.last().text.trimmed().isEmpty())
        throw ZorliError(QStringLiteral("Type something for Zorli first 💭"));
    // The system text has a different place for each provider: the first message for OpenAI, a
    // top-level field for Anthropic and systemInstruction for Gemini. The hosted body carries
    // mode, kind, name and to instead.
    const QString system = _rules.system(request.draft, request.mode, request.name, request.to);
    // Serves the providers whose message list holds only the turns. OpenAI builds its own list
    // because the system message has to come first.
    auto messageList = [&] {
        OrderedJson list = OrderedJson::array();
        for (const ZorliTurn &turn : turns)
            list.append(OrderedJson::object({{QStringLiteral("role"), turn.role}, {QStringLiteral("content"), turn.text}}));
        return list;
    };
    // Trailing slashes are cut because each tail starts with one. A base path of "/proxy/" and the
    // tail "/v1/messages" give "/proxy/v1/messages", and an empty base path gives the tail alone.
    auto path = [](const QUrl &base, const QString &tail) {
        QUrl url = base;
        QString prefix = url.path();
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        url.setPath(prefix + tail);
        return url;
    };

    ZorliHttpRequest http;
    http.method = "POST";
    OrderedJson body;
    switch (request.kind) {
    case ZorliProviderKind::hosted: {
        if (!request.token || request.token->isEmpty())
            throw ZorliError(QStringLiteral("Sign in first to use free Zorli."));
        http.url = _hosted;
        http.headers << qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + request.token->toUtf8());
        body = OrderedJson::object({{QStringLiteral("messages"), messageList()},
                                    {QStringLiteral("mode"), modeName(request.mode)},
                                    {QStringLiteral("kind"), request.draft ? QStringLiteral("draft") : QStringLiteral("chat")}});
        // Empty names are left out of the body and not sent as empty strings.
        if (!request.name.isEmpty())
            body.insert(QStringLiteral("name"), request.name);
        if (!request.to.isEmpty())
            body.insert(QStringLiteral("to"), request.to);
        break;
    }
    case ZorliProviderKind::openai: {
        _needKey(request, QStringLiteral("OpenAI"));
        http.url = path(_addresses.openai, QStringLiteral("/v1/chat/completions"));
        http.headers << qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + request.key->toUtf8());
        OrderedJson messages = OrderedJson::array(
            {OrderedJson::object({{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}})});
        for (const ZorliTurn &turn : turns)
            messages.append(OrderedJson::object({{QStringLiteral("role"), turn.role}, {QStringLiteral("content"), turn.text}}));
        body = OrderedJson::object({{QStringLiteral("model"), request.model},
                                    {QStringLiteral("messages"), messages},
                                    {QStringLiteral("max_completion_tokens"), _rules.maxTokens()},
                                    {QStringLiteral("temperature"), 0.8}});
        break;
    }
    case ZorliProviderKind::anthropic: {
        _needKey(request, QStringLiteral("Claude"));
        http.url = path(_addresses.anthropic, QStringLiteral("/v1/messages"));
        http.headers << qMakePair(QByteArray("x-api-key"), request.key->toUtf8())
                     << qMakePair(QByteArray("anthropic-version"), QByteArray("2023-06-01"));
        body = OrderedJson::object({{QStringLiteral("model"), request.model},
                                    {QStringLiteral("max_tokens"), _rules.maxTokens()},
                                    {QStringLiteral("temperature"), 0.8},
                                    {QStringLiteral("system"), system},
                                    {QStringLiteral("messages"), messageList()}});
        break;
    }
    case ZorliProviderKind::gemini: {
        _needKey(request, QStringLiteral("Gemini"));
        // Gemini takes the model from the path, so it does not appear in the body.
        http.url = path(_addresses.gemini, QStringLiteral("/v1beta/models/") + request.model + QStringLiteral(":generateContent"));
        http.headers << qMakePair(QByteArray("x-goog-api-key"), request.key->toUtf8());
        auto parts = [](const QString &text) {
            return OrderedJson::array({OrderedJson::object({{QStringLiteral("text"), text}})});
        };
        OrderedJson contents = OrderedJson::array();
        for (const ZorliTurn &turn : turns) {
            // Gemini calls the assistant's side "model", so any role other than "user" is sent
            // under that name.
            const QString role = turn.role == QLatin1String("user") ? QStringLiteral("user") : QStringLiteral("model");
            contents.append(OrderedJson::object({{QStringLiteral("role"), role}, {QStringLiteral("parts"), parts(turn.text)}}));
        }
        body = OrderedJson::object(
            {{QStringLiteral("systemInstruction"), OrderedJson::object({{QStringLiteral("parts"), parts(system)}})},
             {QStringLiteral("contents"), contents},
             {QStringLiteral("generationConfig"),
              OrderedJson::object({{QStringLiteral("maxOutputTokens"), _rules.maxTokens()}, {QStringLiteral("temperature"), 0.8}})}});
        break;
    }
    }
    // Added after the switch because each provider gets JSON. It therefore comes last in the
    // header list.
    http.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
    http.body = body.toJson();
    return http;
}

// The request is taken by value so that the coroutine owns it across its suspensions. A reference
// could dangle once the caller moves on.
QCoro::Task<ZorliReply> ZorliProviders::run(ZorliRequest request) const
{
    // A request that cannot be sent throws here, before any network traffic.
    const ZorliHttpRequest http = build(request);
    QNetworkRequest wire(http.url);
    for (const auto &[name, value] : http.headers)
        wire.setRawHeader(name, value);
    // A 3xx is an answer like any other: a key never follows a redirect to another host.
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Zero turns off Qt's own transfer timeout, leaving the two deadlines below in charge.
    wire.setTransferTimeout(0);
    // The deleter runs on return, on a throw and when a suspended coroutine is destroyed. It
    // disconnects first so that the abort's signals reach no handler, and deleteLater leaves the
    // deletion to the event loop, as Qt asks for replies.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(_network.post(wire, http.body), [](QNetworkReply *r) {
        r->disconnect();
        r->abort();
        r->deleteLater();
    });

    // Status and headers within 45 s, then the whole body within 60 s more.
    bool timedOut = false;
    {
        Deadline deadline(_timers, headersSeconds, reply.get(), &timedOut);
        // A wake-up only says that something changed, so the loop checks again for a status. A
        // reply that finishes without one also ends the wait.
        while (!hasStatus(reply.get()) && !reply->isFinished())
            co_await ReplyNews(reply.get());
    }
    if (timedOut || !hasStatus(reply.get())) {
        qCWarning(zqZorli).noquote() << "zorli:" << kindName(request.kind) << "gave no answer:"
                                     << (timedOut ? QStringLiteral("no status within %1 s").arg(headersSeconds) : QStringLiteral("the request failed"))
                                     << reply->error();
        throw ZorliError(unreachable());
    }

    QByteArray bytes;
    bool tooLong = false;
    {
        // The flag is still false here, since a header timeout has already thrown. The 60 seconds
        // start now, whatever the headers took.
        Deadline deadline(_timers, bodySeconds, reply.get(), &timedOut);
        while (!timedOut) {
            // Asks for at most one byte over the cap, which is enough to prove the body too long
            // without holding more of it. With 3,999,990 bytes read it asks for 11, and reaching
            // 4,000,001 trips the check. A body of exactly 4,000,000 bytes passes.
            bytes += reply->read(maxBodyBytes + 1 - bytes.size());
            if (bytes.size() > maxBodyBytes) {
                tooLong = true;
                break;
            }
            // Finished alone is not the end, because the reply may still hold unread bytes. Both
            // conditions together mean the whole body has been taken.
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
            co_await ReplyNews(reply.get());
        }
    }
    if (timedOut) {
        qCWarning(zqZorli).noquote() << "zorli:" << kindName(request.kind) << "did not finish its answer within" << bodySeconds << "s";
        throw ZorliError(unreachable());
    }
    // Error statuses are answers to read; only a broken transfer is a failure here.
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers connection and proxy errors below ContentAccessDenied and the errors made from
    // HTTP statuses from there on. A dropped connection therefore throws here, while a 404 goes on
    // to decode. A body over the cap skips the test because reading stopped before the transfer
    // was done.
    if (!tooLong && error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
        qCWarning(zqZorli).noquote() << "zorli:" << kindName(request.kind) << "broke off its answer:" << error;
        throw ZorliError(unreachable());
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status only: a body may quote what the user wrote.
    if (status != 200)
        qCWarning(zqZorli).noquote() << "zorli:" << kindName(request.kind) << "answered with status" << status;
    else if (tooLong)
        qCWarning(zqZorli).noquote() << "zorli:" << kindName(request.kind) << "answered with more than" << maxBodyBytes << "bytes";
    QString text; // a body over the cap counts as too long to parse
    // When this is skipped, decode gets an empty text: a 200 then ends as having no answer, and
    // other statuses get the message for their number.
    if (!tooLong) {
        // This applies to error statuses too, so an error body that does not decode is reported as
        // unreachable and its status is not used.
        const std::optional<QString> decoded = decodeBody(bytes, reply->rawHeader("Content-Type"));
        if (!decoded) {
            qCWarning(zqZorli).noquote() << "zorli:" << kindName(request.kind) << "answered in an unreadable encoding";
            throw ZorliError(unreachable());
        }
        text = *decoded;
    }
    co_return decode(request.kind, text, status);
}

// Works from its arguments alone, without network or object state. A 200 either returns a reply or
// throws inside the first half, and the rest picks an error message for the other statuses.
ZorliReply ZorliProviders::decode(ZorliProviderKind kind, const QString &body, int status)
{
    QJsonObject object;
    // The limit counts UTF-16 units, not bytes. A longer body, broken JSON or a top-level array
    // all leave the object empty, and the lookups below then find nothing.
    if (body.size() < maxParsedChars) {
        const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
        if (document.isObject())
            object = document.object();
    }
    const bool hosted = kind == ZorliProviderKind::hosted;
    if (status == 200) {
        std::optional<QString> text;
        std::optional<int> remaining;
        switch (kind) {
        case ZorliProviderKind::hosted: {
            // The hosted answer is checked as a whole: a good reply text is still refused when
            // remaining or kind is present with the wrong type. Both may be absent.
            bool usable = object.value(QStringLiteral("reply")).isString();
            const QJsonValue left = object.value(QStringLiteral("remaining"));
            if (!left.isUndefined()) {
                // The fraction is dropped and the number is clamped before the cast, since
                // converting a double outside the int range is undefined. So 3.9 becomes 3 and
                // 1e12 becomes 2147483647.
                const double number = left.toDouble();
                if (!left.isDouble() || !std::isfinite(number))
                    usable = false;
                else
                    remaining = static_cast<int>(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
            }
            const QJsonValue kindValue = object.value(QStringLiteral("kind"));
            if (!kindValue.isUndefined() && !kindValue.isString())
                usable = false;
            if (usable)
                text = object.value(QStringLiteral("reply")).toString();
            break;
        }
        case ZorliProviderKind::openai: {
            const QJsonValue choices = object.value(QStringLiteral("choices"));
            if (choices.isArray() && !choices.toArray().isEmpty()) {
                const QJsonValue content =
                    objectOf(objectOf(choices.toArray().first()).value(QStringLiteral("message"))).value(QStringLiteral("content"));
                if (content.isString())
                    text = content.toString();
            }
            break;
        }
        case ZorliProviderKind::anthropic: {
            const QJsonValue content = object.value(QStringLiteral("content"));
            if (content.isArray()) {
                // Takes the first part of type "text" and skips other types before it. The break
                // leaves this loop even if that part's text is not a string, so later parts are
                // not tried.
                for (const QJsonValue &part : content.toArray()) {
                    if (part.isObject() && part.toObject().value(QStringLiteral("type")) == QLatin1String("text")) {
                        const QJsonValue value = part.toObject().value(QStringLiteral("text"));
                        if (value.isString())
                            text = value.toString();
                        break;
                    }
                }
            }
            break;
        }
        case ZorliProviderKind::gemini: {
            const QJsonValue candidates = object.value(QStringLiteral("candidates"));
            if (candidates.isArray() && !candidates.toArray().isEmpty()) {
                // Only the first part of the first candidate is read. objectOf turns a missing
                // level into an undefined value, which fails the array check.
                const QJsonValue parts =
                    objectOf(objectOf(candidates.toArray().first()).value(QStringLiteral("content"))).value(QStringLiteral("parts"));
                if (parts.isArray() && !parts.toArray().isEmpty()) {
                    const QJsonValue value = objectOf(parts.toArray().first()).value(QStringLiteral("text"));
                    if (value.isString())
                        text = value.toString();
                }
            }
            break;
        }
        }
        // Text made only of whitespace counts as no answer, but the trimming is just for the test:
        // the caller gets the text as it came.
        if (text && !text->trimmed().isEmpty())
            return ZorliReply{*text, hosted ? remaining : std::nullopt};
        qCWarning(zqZorli).noquote() << "zorli:" << kindName(kind) << "answered without any text";
        throw ZorliError(QStringLiteral("Zorli didn't have an answer. Try asking another way 🙈"));
    }

    std::optional<QString> serverText;
    // A blank error says nothing: the user gets our own words instead of an empty message.
    if (const QJsonValue error = object.value(QStringLiteral("error")); error.isString() && !error.toString().trimmed().isEmpty())
        serverText = utf16Cut(error.toString(), 200);
    // A refused key or sign-in and a lack of credit get fixed words whatever the server says. The
    // server's text is used for 429 and for other hosted errors. A hosted 500 with the error
    // "busy" shows "busy", while a 500 from OpenAI shows our sentence with the number 500.
    QString message;
    if (status == 401 || status == 403)
        message = hosted ? QStringLiteral("Please sign in again to chat with Zorli.")
                         : QStringLiteral("That API key wasn't accepted. Check it in Zorli settings.");
    else if (status == 402)
        message = QStringLiteral("Your AI account is out of credit.");
    else if (status == 429)
        message = serverText.value_or(QStringLiteral("Zorli needs a little rest. Try again in a moment 💤"));
    else if (hosted)
        message = serverText.value_or(QStringLiteral("Zorli could not answer (%1). Try again.").arg(status));
    else
        message = QStringLiteral("Your AI provider could not answer (%1). Try again.").arg(status);
    throw ZorliError(message);
}

} // namespace zq
