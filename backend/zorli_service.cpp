/*
 * Serves one question per request and counts it against the account's allowance for the day.
 * handle() first lets refusalOf() check path, method, token and size, then parses and validates
 * the body, then counts the question in a transaction, and only then asks ZorliReplies for the
 * text. screenHead() runs the same refusalOf() on the head alone, so both give the same refusals
 * in the same order. Every way through handle() sends one response. The counts live in a table
 * that the constructor creates, so they belong to the database and not to this object.
 */
#include "backend/zorli_service.h"

#include "backend/zorli_replies.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zq::backend {

namespace {

HttpResponse refusal(int status, const QString &message)
{
    return HttpResponse::json(status, compactJson(QJsonObject{{QStringLiteral("error"), message}}));
}

// The scheme is matched ignoring case, but the token keeps its own: "bearer aBc" gives "aBc". 7 is
// the length of "bearer ". A missing header or another scheme gives an empty token.
QString bearerOf(const HttpRequest &request)
{
    const QString value = QString::fromUtf8(request.header("authorization"));
    if (!value.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive))
        return {};
    return value.mid(7).trimmed();
}

// A field that is absent passes, but an explicit null does not: it is neither undefined nor a
// string.
bool optionalShortString(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    return value.isUndefined() || (value.isString() && value.toString().size() <= 64);
}

// The problem with a request body, or an empty text when it is well formed.
QString problemWith(const QJsonObject &body)
{
    static const QStringList known{QStringLiteral("messages"), QStringLiteral("mode"), QStringLiteral("kind"),
                                   QStringLiteral("name"), QStringLiteral("to")};
    // Unknown fields are refused and not ignored, so a misspelt "name" is reported. A new field
    // must be added to `known` first.
    for (const QString &key : body.keys()) {
        if (!known.contains(key))
            return QStringLiteral("Unexpected field \"%1\".").arg(key);
    }
    const QJsonValue messages = body.value(QStringLiteral("messages"));
    if (!messages.isArray() || messages.toArray().isEmpty() || messages.toArray().size() > 40)
        return QStringLiteral("\"messages\" must hold 1 to 40 messages.");
    for (const QJsonValue &item : messages.toArray()) {
        // An item that is not an object becomes an empty one here, so its fields can be read
        // without harm; the test below then refuses it.
        const QJsonObject message = item.toObject();
        const QString role = message.value(QStringLiteral("role")).toString();
        const QJsonValue content = message.value(QStringLiteral("content"));
        if (!item.isObject() || (role != QLatin1String("user") && role != QLatin1String("assistant")) ||
            !content.isString() || content.toString().size() > 4000)
            return QStringLiteral("Each message needs the role \"user\" or \"assistant\" and text of at most 4000 characters.");
    }
    // A missing mode, or one that is not text, reads as an empty string and is refused; there is
    // no default. The same goes for the kind.
    const QString mode = body.value(QStringLiteral("mode")).toString();
    if (mode != QLatin1String("chat") && mode != QLatin1String("bf") && mode != QLatin1String("gf"))
        return QStringLiteral("\"mode\" must be \"chat\", \"bf\" or \"gf\".");
    const QString kind = body.value(QStringLiteral("kind")).toString();
    if (kind != QLatin1String("chat") && kind != QLatin1String("draft"))
        return QStringLiteral("\"kind\" must be \"chat\" or \"draft\".");
    if (!optionalShortString(body, QStringLiteral("name")) || !optionalShortString(body, QStringLiteral("to")))
        return QStringLiteral("\"name\" and \"to\" must be texts of at most 64 characters.");
    return {};
}

} // namespace

ZorliService::ZorliService(BackendContext &context, QObject *parent)
    : QObject(parent)
    , _ctx(context)
{
    // handle() needs this primary key: SQLite accepts its ON CONFLICT (user_id, day) only if the
    // two columns are unique together. An existing table keeps its counts.
    _ctx.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zorli_daily (user_id TEXT NOT NULL, day TEXT NOT NULL, "
                                "count INTEGER NOT NULL, PRIMARY KEY (user_id, day))"));
}

// The order decides which refusal a request gets: a GET without a token gets 405 and not 401, and
// an oversized body without a token gets 401 and not 413. An empty result means that the request
// may go on and that `*caller` is set. `caller` must not be null.
std::optional<HttpResponse> ZorliService::refusalOf(const HttpRequest &head, const QStringList &rest, qint64 contentLength,
                                                    std::optional<Caller> *caller)
{
    if (!rest.isEmpty())
        return refusal(404, QStringLiteral("There is nothing here."));
    if (head.method != "POST")
        return refusal(405, QStringLiteral("Use POST."));
    try {
        *caller = _ctx.sessions.authenticate(bearerOf(head));
    } catch (const DbError &) {
        return refusal(500, QStringLiteral("Zorli is resting. Try again soon."));
    }
    if (!*caller)
        return refusal(401, QStringLiteral("Please sign in again."));
    // A body of exactly maxBodyBytes still passes.
    if (contentLength > maxBodyBytes)
        return refusal(413, QStringLiteral("That conversation is too long for Zorli."));
    return std::nullopt;
}

// The caller found here is dropped; handle() authenticates again for itself.
std::optional<HttpResponse> ZorliService::screenHead(const HttpRequest &head, const QStringList &rest, qint64 contentLength)
{
    std::optional<Caller> caller;
    return refusalOf(head, rest, contentLength, &caller);
}

void ZorliService::handle(const HttpRequest &request, const QStringList &rest, const Responder &responder)
{
    std::optional<Caller> caller;
    // This time the size is that of the body received. Past this point `caller` holds a value,
    // which the queries below rely on.
    if (std::optional<HttpResponse> refused = refusalOf(request, rest, request.body.size(), &caller)) {
        responder.send(std::move(*refused));
        return;
    }
    // A parse error yields a null document, which is no object either, so both cases end in this
    // refusal.
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject()) {
        responder.send(refusal(400, QStringLiteral("The request must be a JSON object.")));
        return;
    }
    const QJsonObject body = document.object();
    // Comes before the counting, so a malformed request uses none of the allowance. The code below
    // can then read the fields without checking them again.
    if (const QString problem = problemWith(body); !problem.isEmpty()) {
        responder.send(refusal(400, problem));
        return;
    }

    const int allowance = _ctx.settings.zorliAllowance;
    // The day changes at midnight UTC, wherever the user is. In ISO form the text order is the
    // date order, which the "day < ?" below depends on.
    const QString day = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    int used = 0;
    try {
        // Reading and raising the count belong to one transaction, so the limit is checked against
        // the same count that is raised.
        Transaction transaction(_ctx.db);
        used = _ctx.db.value(QStringLiteral("SELECT count FROM zorli_daily WHERE user_id = ? AND day = ?"),
                             {caller->userId, day})
                   .toInt();
        // With an allowance of 2, counts of 0 and 1 pass and 2 is refused. No row for today reads
        // as 0. Nothing has been written yet when this returns.
        if (used >= allowance) {
            responder.send(refusal(429, QStringLiteral("You have used today's free Zorli messages. Come back tomorrow 🐾")));
            return;
        }
        // Follows the increment made in the table, so that "remaining" needs no second read: with
        // an allowance of 50 the first question gives 50 - 1 = 49.
        ++used;
        _ctx.db.exec(QStringLiteral("INSERT INTO zorli_daily (user_id, day, count) VALUES (?, ?, 1) "
                                    "ON CONFLICT (user_id, day) DO UPDATE SET count = count + 1"),
                     {caller->userId, day});
        // Earlier days are of no further use.
        _ctx.db.exec(QStringLiteral("DELETE FROM zorli_daily WHERE user_id = ? AND day < ?"), {caller->userId, day});
        // The count is committed before the answer is made, so a database error gives a 500 and
        // never an uncounted answer.
        transaction.commit();
    } catch (const DbError &) {
        responder.send(refusal(500, QStringLiteral("Zorli is resting. Try again soon.")));
        return;
    }

    // Each user message replaces the one before, so the last one wins and the assistant's are
    // passed over. If there is none, the line stays empty and the reply falls back to its default.
    QString lastUserLine;
    for (const QJsonValue &item : body.value(QStringLiteral("messages")).toArray()) {
        if (item.toObject().value(QStringLiteral("role")) == QLatin1String("user"))
            lastUserLine = item.toObject().value(QStringLiteral("content")).toString();
    }
    const QString kind = body.value(QStringLiteral("kind")).toString();
    const QString reply = ZorliReplies::reply(kind, body.value(QStringLiteral("mode")).toString(), lastUserLine,
                                              body.value(QStringLiteral("name")).toString(),
                                              body.value(QStringLiteral("to")).toString());
    responder.send(HttpResponse::json(200, compactJson(QJsonObject{{QStringLiteral("reply"), reply},
                                                                   {QStringLiteral("remaining"), allowance - used},
                                                                   {QStringLiteral("kind"), kind}})));
}

} // namespace zq::backend
