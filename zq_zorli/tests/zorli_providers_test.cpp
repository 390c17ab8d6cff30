/*
 * Runs ZorliProviders against a loopback server and checks both ends: what goes over the wire, and
 * what the user reads afterwards. The fixture builds a valid request for a provider kind, and
 * outcome() runs it under virtual time and turns the reply or the thrown error into one string.
 * The server records the requests, which is how the tests see paths, headers and bodies, or that
 * nothing was sent. A script serves one request, so a test queues it just before the request it is
 * meant for; without one the server answers normally.
 */
#include "provider_stand_in.h"
#include "shipped_rules.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_zorli/zorli_error.h"
#include "zq_zorli/zorli_providers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::ProviderStandIn;
using Script = ProviderStandIn::Script;

namespace {

// The keys of a JSON object text in the order written, at one depth (1: the top object's own).
QStringList keysAt(const QByteArray &json, int wanted = 1)
{
    // Works on the raw text because QJsonObject sorts its keys and would lose the order in which
    // they were written.
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash takes the next byte with it, so an escaped quote inside a string does
            // not end it.
            while (end < json.size() && json[end] != '"')
                end += json[end] == '\\' ? 2 : 1;
            // A string counts as a key only when a colon follows its closing quote directly, so
            // this relies on compact JSON: in {"role":"user"} it takes role and leaves user.
            if (depth == wanted && end + 1 < json.size() && json[end + 1] == ':')
                keys << QString::fromUtf8(json.mid(i + 1, end - i - 1));
            // Jumps to the closing quote, so braces and brackets inside a text do not change the
            // depth.
            i = end;
        } else if (c == '{' || c == '[') {
            // Arrays count as a level too. In {"messages":[{"role":"user"}]} the key messages is
            // at depth 1, the array opens depth 2, and role is at depth 3.
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

QStringList names(const QList<QByteArray> &list)
{
    // Header names are case-insensitive in HTTP, so they are lowered here and the checks depend
    // only on their order.
    QStringList out;
    for (const QByteArray &name : list)
        out << QString::fromLatin1(name).toLower();
    return out;
}

// Holds the client, its clock and two servers for one test. The order of the members matters:
// providers is built from the rules, the network, the clock and the first server's address, so it
// must be declared after them, and it is destroyed before them.
class ZorliProvidersTest : public ::testing::Test {
protected:
    // One base address ends in a slash and the others do not, while the path checks expect single
    // slashes throughout, so joining has to cope with both forms.
    ZorliProvidersTest()
        : providers(rules, QUrl(standIn.baseUrl() + "/functions/v1/zorli-chat"), network, time,
                    ZorliProviders::Addresses{QUrl(standIn.baseUrl()), QUrl(standIn.baseUrl()), QUrl(standIn.baseUrl() + "/")})
    {
    }

    ZorliRequest request(ZorliProviderKind kind) const
    {
        // A complete request that the server accepts; tests then spoil or change single fields.
        // The hosted kind signs in with the account's token and the others with a key, and only
        // the one that applies is set.
        ZorliRequest r;
        r.kind = kind;
        r.model = kindDefaultModel(kind);
        if (kind == ZorliProviderKind::hosted)
            r.token = QString(ProviderStandIn::acceptedToken);
        else
            r.key = QString(ProviderStandIn::acceptedKey);
        // An assistant turn in the middle lets the tests see how each service names that role.
        r.turns = {{"user", "hi"}, {"assistant", "hello"}, {"user", "how do I cheer up a friend?"}};
        return r;
    }

    // The outcome as the user would read it: the reply text, or the error's message.
    // The stand-in answers over real sockets: on a busy machine a pause in the transfer must not be
    // taken for a stall, so virtual time waits for a longer quiet spell than by default.
    QString outcome(const ZorliRequest &r, int quietMs = 500)
    {
        try {
            // The prefix keeps a reply apart from an error message with the same words.
            return "reply: " + zq::testing::runTask(providers.run(r), &time, {quietMs, 20000}).text;
        } catch (const ZorliError &error) {
            // Only ZorliError is turned into text; another exception type gets out and fails the
            // test.
            return error.message();
        }
    }

    const ZorliRules &rules = zq::testing::shippedRules();
    VirtualTime time;
    QNetworkAccessManager network;
    ProviderStandIn standIn;
    // A second server that a redirect points to; it must never see a request.
    ProviderStandIn elsewhere;
    ZorliProviders providers;
    const QList<ZorliProviderKind> kinds{ZorliProviderKind::hosted, ZorliProviderKind::openai,
                                         ZorliProviderKind::anthropic, ZorliProviderKind::gemini};
};

} // namespace

// Sends the same conversation to each kind and compares the request with that service's own
// format. Order is checked as well as content, for the headers and for the keys of the body.
TEST_F(ZorliProvidersTest, EachServiceGetsItsPathHeadersAndBodyInOrder)
{
    const QString system = rules.system(false, ZorliMode::bf, "", "");
    for (ZorliProviderKind kind : kinds) {
        ZorliRequest r = request(kind);
        r.mode = ZorliMode::bf;
        // The server keeps the requests of the earlier rounds too, so one new request is shown by
        // the growth of the list, not by its size.
        const qsizetype before = standIn.requests().size();
        EXPECT_EQ(outcome(r), "reply: Hello from the stand-in") << kindName(kind).toStdString();
        ASSERT_EQ(standIn.requests().size(), before + 1);
        const auto &sent = standIn.requests().last();
        EXPECT_EQ(sent.method, "POST");
        const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
        const QStringList headers = names(sent.headerNames());
        // False when either name is missing: an absent a is caught by the first test, and an
        // absent b gives -1, which no found index is below.
        auto before_ = [&](const char *a, const char *b) { return headers.indexOf(a) >= 0 && headers.indexOf(a) < headers.indexOf(b); };
        switch (kind) {
        case ZorliProviderKind::hosted:
            EXPECT_EQ(sent.path, "/functions/v1/zorli-chat");
            EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer ") + ProviderStandIn::acceptedToken);
            EXPECT_TRUE(before_("authorization", "content-type"));
            // The list is exact, so it also shows that neither a model nor a system prompt is sent
            // to the hosted endpoint, nor the name fields of a draft.
            EXPECT_EQ(keysAt(sent.body), QStringList({"messages", "mode", "kind"}));
            EXPECT_EQ(body["mode"], "bf");
            EXPECT_EQ(body["kind"], "chat");
            EXPECT_EQ(body["messages"].toArray().size(), 3);
            // Depth 3 is inside the message objects: the body is 1, the array 2. Three turns give
            // the pair role, content three times.
            EXPECT_EQ(keysAt(sent.body, 3), QStringList({"role", "content", "role", "content", "role", "content"}));
            break;
        case ZorliProviderKind::openai: {
            EXPECT_EQ(sent.path, "/v1/chat/completions");
            EXPECT_TRUE(before_("authorization", "content-type"));
            EXPECT_EQ(keysAt(sent.body), QStringList({"model", "messages", "max_completion_tokens", "temperature"}));
            const QJsonArray messages = body["messages"].toArray();
            // The system prompt travels as the first message, so three turns become four and the
            // assistant's turn moves to index 2.
            ASSERT_EQ(messages.size(), 4);
            EXPECT_EQ(messages[0].toObject(), QJsonObject({{"role", "system"}, {"content", system}}));
            EXPECT_EQ(messages[2].toObject()["role"], "assistant");
            EXPECT_EQ(body["max_completion_tokens"], rules.maxTokens());
            EXPECT_EQ(body["temperature"].toDouble(), 0.8);
            break;
        }
        case ZorliProviderKind::anthropic:
            EXPECT_EQ(sent.path, "/v1/messages");
            EXPECT_EQ(sent.header("x-api-key"), ProviderStandIn::acceptedKey);
            EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
            EXPECT_TRUE(before_("x-api-key", "anthropic-version"));
            EXPECT_TRUE(before_("anthropic-version", "content-type"));
            // The key goes only into x-api-key here; a bearer header as for the other services
            // must not be sent along.
            EXPECT_TRUE(sent.header("Authorization").isEmpty());
            EXPECT_EQ(keysAt(sent.body), QStringList({"model", "max_tokens", "temperature", "system", "messages"}));
            // The system prompt has its own field here, so the turns keep their places and the
            // assistant is at index 1.
            EXPECT_EQ(body["system"], system);
            EXPECT_EQ(body["messages"].toArray()[1].toObject()["role"], "assistant");
            break;
        case ZorliProviderKind::gemini: {
            // The model is part of the path for this service and does not appear among the keys of
            // the body.
            EXPECT_EQ(sent.path, "/v1beta/models/gemini-2.5-flash-lite:generateContent");
            EXPECT_EQ(sent.header("x-goog-api-key"), ProviderStandIn::acceptedKey);
            EXPECT_TRUE(before_("x-goog-api-key", "content-type"));
            EXPECT_EQ(keysAt(sent.body), QStringList({"systemInstruction", "contents", "generationConfig"}));
            EXPECT_EQ(body["systemInstruction"].toObject()["parts"].toArray()[0].toObject()["text"], system);
            const QJsonArray contents = body["contents"].toArray();
            ASSERT_EQ(contents.size(), 3);
            // Gemini calls the assistant's role "model", so the role has to be translated, not
            // copied.
            EXPECT_EQ(contents[1].toObject()["role"], "model");
            EXPECT_EQ(contents[2].toObject()["parts"].toArray()[0].toObject()["text"], "how do I cheer up a friend?");
            // Depth 2 gathers the keys of two objects: parts from systemInstruction, then the two
            // settings from generationConfig. The turns sit in an array, so their keys appear one
            // level deeper.
            EXPECT_EQ(keysAt(sent.body, 2), QStringList({"parts", "maxOutputTokens", "temperature"}));
            EXPECT_EQ(keysAt(sent.body, 3), QStringList({"role", "parts", "role", "parts", "role", "parts"}));
            break;
        }
        }
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
    }

    // A hosted draft names its addressee and the user; empty ones are left out entirely.
    ZorliRequest draft = request(ZorliProviderKind::hosted);
    draft.draft = true;
    draft.name = "Ann";
    draft.to = "Bo";
    // The reply does not matter here, only the request that the server recorded.
    outcome(draft);
    EXPECT_EQ(keysAt(standIn.requests().last().body), QStringList({"messages", "mode", "kind", "name", "to"}));
    EXPECT_EQ(QJsonDocument::fromJson(standIn.requests().last().body).object()["kind"], "draft");
}

// Pairs a status and a body with the text shown for an own key and for the hosted endpoint, since
// the two differ in whose words may be passed on.
TEST_F(ZorliProvidersTest, StatusTableGivesEachExactText)
{
    struct Case {
        int status;
        QByteArray body;
        QString ownKey;
        QString hosted;
    };
    const QString longError(300, 'e');
    // An own-key provider's error text is shown only for 429, while the hosted one's is also shown
    // for 500. A text of 300 characters is cut to 200. An error that is blank or not a string
    // falls back to the fixed wording. A 201 is a failure even when its body holds a reply.
    const QList<Case> cases{
        {401, R"({"error":"bad"})", "That API key wasn't accepted. Check it in Zorli settings.", "Please sign in again to chat with Zorli."},
        {403, "", "That API key wasn't accepted. Check it in Zorli settings.", "Please sign in again to chat with Zorli."},
        {402, R"({"error":"pay"})", "Your AI account is out of credit.", "Your AI account is out of credit."},
        {429, R"({"error":"Slow down"})", "Slow down", "Slow down"},
        {429, ("{\"error\":\"" + longError + "\"}").toUtf8(), longError.left(200), longError.left(200)},
        {429, R"({"error":{"message":"x"}})", "Zorli needs a little rest. Try again in a moment 💤", "Zorli needs a little rest. Try again in a moment 💤"},
        {500, R"({"error":"Backend down"})", "Your AI provider could not answer (500). Try again.", "Backend down"},
        {503, "<html>oops</html>", "Your AI provider could not answer (503). Try again.", "Zorli could not answer (503). Try again."},
        {201, R"({"reply":"hi","choices":[]})", "Your AI provider could not answer (201). Try again.", "Zorli could not answer (201). Try again."},
        {201, R"({"error":""})", "Your AI provider could not answer (201). Try again.", "Zorli could not answer (201). Try again."},
        {429, R"({"error":"  "})", "Zorli needs a little rest. Try again in a moment 💤", "Zorli needs a little rest. Try again in a moment 💤"},
    };
    for (const Case &c : cases) {
        for (ZorliProviderKind kind : kinds) {
            // A script is used up by one request, so it is queued again for each kind.
            standIn.script(Script::reply, c.status, c.body);
            EXPECT_EQ(outcome(request(kind)), kind == ZorliProviderKind::hosted ? c.hosted : c.ownKey)
                << c.status << " " << kindName(kind).toStdString();
        }
    }
}

// A status of 200 is not enough: the body must hold a text that is not blank, in the place where
// that service puts it.
TEST_F(ZorliProvidersTest, AnswersWithoutUsableTextAreNoAnswer)
{
    const QString none = "Zorli didn't have an answer. Try asking another way 🙈";
    struct Case {
        ZorliProviderKind kind;
        QByteArray body;
        QString expected;
    };
    // A body that is not JSON, or not an object, ends the same way as one without text. The Claude
    // row skips a block of another type and takes the first text after it. In the hosted rows a
    // remaining or kind of the wrong type spoils the whole answer although the reply is usable,
    // while leaving both out is fine.
    const QList<Case> cases{
        {ZorliProviderKind::openai, R"({"choices":[]})", none},
        {ZorliProviderKind::openai, R"({"choices":[{"message":{"content":"  \n "}}]})", none},
        {ZorliProviderKind::openai, R"({"choices":[{"message":{"content":7}}]})", none},
        {ZorliProviderKind::openai, "not json", none},
        {ZorliProviderKind::openai, "[1,2]", none},
        {ZorliProviderKind::anthropic, R"({"content":[{"type":"tool_use"},{"type":"text","text":"later"}]})", "reply: later"},
        {ZorliProviderKind::anthropic, R"({"content":[]})", none},
        {ZorliProviderKind::gemini, R"({"candidates":[{"content":{"parts":[]}}]})", none},
        {ZorliProviderKind::hosted, R"({"reply":"ok","remaining":"5"})", none},
        {ZorliProviderKind::hosted, R"({"reply":"ok","kind":3})", none},
        {ZorliProviderKind::hosted, R"({"reply":""})", none},
        {ZorliProviderKind::hosted, R"({"reply":"fine"})", "reply: fine"},
    };
    for (const Case &c : cases) {
        standIn.script(Script::reply, 200, c.body);
        EXPECT_EQ(outcome(request(c.kind)), c.expected) << c.body.toStdString();
    }
    standIn.script(Script::reply, 200, R"({"reply":"ok","remaining":48.9,"kind":"chat"})");
    // Run directly instead of through outcome(), which would drop the remaining count. The
    // fraction is cut off, not rounded: 48.9 gives 48.
    const ZorliReply reply = zq::testing::runTask(providers.run(request(ZorliProviderKind::hosted)), &time, {500, 20000});
    EXPECT_EQ(reply.remaining, 48);
    // A body that does not decode in its charset is a reading failure.
    standIn.script(Script::reply, 200, "{\"reply\":\"\xff\xfe\"}", "application/json");
    // The bytes ff fe are not valid UTF-8, and the user gets an error, not a reply with
    // replacement characters in it.
    EXPECT_EQ(outcome(request(ZorliProviderKind::hosted)), ZorliProviders::unreachable());
    // The single byte e9 is "é" in ISO 8859-1 but broken UTF-8, so this passes only if the charset
    // of the content type is used.
    standIn.script(Script::reply, 200, "{\"reply\":\"caf\xe9\"}", "application/json; charset=iso-8859-1");
    EXPECT_EQ(outcome(request(ZorliProviderKind::hosted)), "reply: café");
}

// Checks that a request with a missing key, token or text, or with an unusable model name, is
// refused before anything goes over the network.
TEST_F(ZorliProvidersTest, RefusedRequestsSendNothing)
{
    struct Case {
        ZorliProviderKind kind;
        std::optional<QString> key;
        QString model;
        QString expected;
    };
    const QString openai = "Add your OpenAI key and model in Zorli settings.";
    // A model name may not hold a space or a slash, be empty or be longer than 80 characters. This
    // matters most for Gemini, whose model is put into the path: "../../x" would change where the
    // request goes.
    const QList<Case> cases{
        {ZorliProviderKind::openai, std::nullopt, "gpt-4o-mini", openai},
        {ZorliProviderKind::openai, "", "gpt-4o-mini", openai},
        {ZorliProviderKind::openai, ProviderStandIn::acceptedKey, "gpt 4o", openai},
        {ZorliProviderKind::openai, ProviderStandIn::acceptedKey, "", openai},
        {ZorliProviderKind::anthropic, ProviderStandIn::acceptedKey, "a/b", "Add your Claude key and model in Zorli settings."},
        {ZorliProviderKind::gemini, ProviderStandIn::acceptedKey, QString(81, 'm'), "Add your Gemini key and model in Zorli settings."},
        {ZorliProviderKind::gemini, ProviderStandIn::acceptedKey, "../../x", "Add your Gemini key and model in Zorli settings."},
    };
    for (const Case &c : cases) {
        ZorliRequest r = request(c.kind);
        r.key = c.key;
        r.model = c.model;
        EXPECT_EQ(outcome(r), c.expected) << c.model.toStdString();
    }
    ZorliRequest hosted = request(ZorliProviderKind::hosted);
    hosted.token.reset();
    EXPECT_EQ(outcome(hosted), "Sign in first to use free Zorli.");
    ZorliRequest blank = request(ZorliProviderKind::openai);
    // The last user turn is only spaces, and the earlier assistant turn does not make up for it.
    blank.turns = {{"assistant", "hello"}, {"user", "   "}};
    EXPECT_EQ(outcome(blank), "Type something for Zorli first 💭");
    blank.turns = {{"assistant", "hello"}};
    EXPECT_EQ(outcome(blank), "Type something for Zorli first 💭");
    // Covers the ten refusals above at once, so it must stay ahead of the first request that is
    // really sent.
    EXPECT_TRUE(standIn.requests().isEmpty());
    // An 80-character model is fine.
    ZorliRequest longest = request(ZorliProviderKind::openai);
    longest.model = QString(80, 'm');
    EXPECT_EQ(outcome(longest), "reply: Hello from the stand-in");
}

// The waits pass on the virtual clock, so the 105 seconds of the two rounds do not have to be sat
// through.
TEST_F(ZorliProvidersTest, StallsEndAsUnreachableUnderVirtualTime)
{
    for (Script stall : {Script::stallBeforeHeaders, Script::stallAfterHeaders}) {
        standIn.script(stall);
        // Taken anew in each round, because the clock runs on from the round before.
        const double start = time.now();
        EXPECT_EQ(outcome(request(ZorliProviderKind::openai)), ZorliProviders::unreachable());
        // Headers are waited for 45 s; a body that stops after them gets 60 s more.
        EXPECT_NEAR(time.now() - start, stall == Script::stallBeforeHeaders ? 45 : 60, 0.01);
    }
    // Nothing left over: a later request goes through.
    EXPECT_EQ(outcome(request(ZorliProviderKind::openai)), "reply: Hello from the stand-in");
}

TEST_F(ZorliProvidersTest, ABodyOverTheCapIsNotReadFurther)
{
    // The stand-in hands the body over only as the client takes it: the client stops and hangs up
    // soon after 4,000,000 bytes, and the answer counts as too long to parse.
    standIn.script(Script::hugeBody);
    // The longer quiet spell is for the size of the transfer: a pause between two pieces must not
    // let virtual time run ahead to the timeout.
    EXPECT_EQ(outcome(request(ZorliProviderKind::openai), 2000), "Zorli didn't have an answer. Try asking another way 🙈");
    // The upper bound leaves room for bytes that were already in the socket buffers when the
    // client stopped reading. Without a cap the count would run on past it.
    EXPECT_GE(standIn.bodyBytesSent(), 4'000'000);
    EXPECT_LT(standIn.bodyBytesSent(), 5'000'000);
}

// A followed redirect would carry the key to another host, so the client has to report the 302 as
// a plain failure.
TEST_F(ZorliProvidersTest, ARedirectIsAnAnswerAndTheKeyStaysHome)
{
    // The target is a working server, so a redirect that was followed would show up in its record.
    standIn.redirectTo = elsewhere.baseUrl();
    for (ZorliProviderKind kind : {ZorliProviderKind::openai, ZorliProviderKind::anthropic, ZorliProviderKind::gemini}) {
        standIn.script(Script::redirect);
        EXPECT_EQ(outcome(request(kind)), "Your AI provider could not answer (302). Try again.");
    }
    standIn.script(Script::redirect);
    EXPECT_EQ(outcome(request(ZorliProviderKind::hosted)), "Zorli could not answer (302). Try again.");
    // The condition never holds, so this runs the event loop for its full time and gives a late
    // second request the chance to arrive before the check.
    zq::testing::pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

namespace {
// Kept outside the test because a Qt message handler is a plain function pointer and can't carry
// state of its own.
QStringList captured;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}
} // namespace

// Sends each kind through a success, a failure and a stall while collecting the log, then checks
// that the failures are told but the key, the token and the user's words are not.
TEST_F(ZorliProvidersTest, NothingSecretReachesTheLog)
{
    captured.clear();
    // Switches on debug output for all categories, so lines that are normally silent are checked
    // as well.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    for (ZorliProviderKind kind : kinds) {
        // No script is queued yet, so this one succeeds; the next two each use the script set just
        // before them.
        outcome(request(kind));
        standIn.script(Script::reply, 500, R"({"error":"x"})");
        outcome(request(kind));
        standIn.script(Script::stallAfterHeaders);
        outcome(request(kind));
    }
    // Put back before the checks, so that their output and later tests do not end up in the
    // captured list.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // The failures are told, each by its provider and status or its cause.
    for (ZorliProviderKind kind : kinds) {
        // Compares whole lines, so nothing may follow the status, such as the error text from the
        // body.
        EXPECT_TRUE(captured.contains("zorli: " + kindName(kind) + " answered with status 500")) << captured.join('\n').toStdString();
        // Matches a part of the line, since the cause comes after it. Exactly one is expected, as
        // each kind stalled once.
        EXPECT_TRUE(captured.filter("zorli: " + kindName(kind) + " did not finish its answer").size() == 1) << captured.join('\n').toStdString();
    }
    for (const QString &line : captured) {
        EXPECT_FALSE(line.contains(ProviderStandIn::acceptedKey)) << line.toStdString();
        EXPECT_FALSE(line.contains(ProviderStandIn::acceptedToken)) << line.toStdString();
        EXPECT_FALSE(line.contains("Bearer", Qt::CaseInsensitive)) << line.toStdString();
        // These words come from the last turn of the request, so they stand for the user's own
        // text.
        EXPECT_FALSE(line.contains("cheer up")) << line.toStdString();
    }
}
