// The free assistant's endpoint: who may ask, what a request must look like, the daily allowance,
// and answers that repeat and keep to their lengths without storing any chat text.

#include "zq_testing/local_backend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using zq::testing::HttpResult;
using zq::testing::LocalBackend;
using zq::testing::LocalBackendOptions;
using zq::testing::TestUser;

namespace {

// Builds a well-formed body with one user message. Tests add, replace or remove a single field of
// it, so that a refusal can be put down to that field.
QJsonObject question(const QString &text, const QString &kind = "chat", const QString &mode = "chat")
{
    return {{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", text}}}}, {"mode", mode}, {"kind", kind}};
}

// Takes the body as raw bytes, so that a test can also send something that is not JSON.
HttpResult ask(LocalBackend &backend, const QString &token, const QByteArray &body)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    // An empty token leaves the header out altogether, which is a different case from sending a
    // token that is wrong.
    if (!token.isEmpty())
        headers << qMakePair(QByteArray("Authorization"), ("Bearer " + token).toUtf8());
    return backend.request("POST", backend.baseUrl() + "/functions/v1/zorli-chat", headers, body);
}

HttpResult ask(LocalBackend &backend, const QString &token, const QJsonObject &body)
{
    return ask(backend, token, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Splits at runs of white space, the same rule by which the replies are cut, so an emoji standing
// alone counts as a word: "Hi Kim! 🐾" has 3.
int words(const QString &text)
{
    return static_cast<int>(text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).size());
}

// One backend serves the whole suite. The tests stay independent because each creates its own user
// and the allowance is counted per user; sharing a user would upset the expected "remaining"
// values.
class ZorliChat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { backend = std::make_unique<LocalBackend>(); }
    static void TearDownTestSuite() { backend.reset(); }
    static inline std::unique_ptr<LocalBackend> backend;
};

} // namespace

TEST_F(ZorliChat, OnlyASignedInAccountMayAsk)
{
    EXPECT_EQ(ask(*backend, "", question("hi")).status, 401);
    const HttpResult wrong = ask(*backend, "not-a-token", question("hi"));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.json["error"], "Please sign in again.");
    const TestUser user = backend->createUser();
    EXPECT_EQ(ask(*backend, user.accessToken, question("hi")).status, 200);
    // The token is valid here, so the refusal can only come from the method.
    const HttpResult get = backend->request("GET", backend->baseUrl() + "/functions/v1/zorli-chat",
                                            {{"Authorization", ("Bearer " + user.accessToken).toUtf8()}});
    EXPECT_EQ(get.status, 405);
}

TEST_F(ZorliChat, MalformedRequestsAreRefused)
{
    const TestUser user = backend->createUser();
    QJsonArray many;
    // 41 messages are one more than the limit of 40.
    for (int i = 0; i < 41; ++i)
        many.append(QJsonObject{{"role", "user"}, {"content", "hi"}});
    // insert() replaces a key that is already there and adds one that is not, so each body below
    // differs from a good one in one field only.
    auto with = [](const char *key, const QJsonValue &value) {
        QJsonObject body = question("hi");
        body.insert(key, value);
        return body;
    };
    QJsonObject noMode = question("hi");
    noMode.remove("mode");
    // The lengths sit just past their limits: 4001 characters against 4000 for a message, 65
    // against 64 for a name. "model" stands for a field the endpoint does not know, and `noMode`
    // shows that a missing mode gets no default.
    const QList<QJsonObject> bad{
        with("messages", QJsonArray{}),
        with("messages", many),
        with("messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", "x"}}}),
        with("messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", 5}}}),
        with("messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", QString(4001, 'x')}}}),
        with("messages", QJsonArray{"hi"}),
        with("mode", "boss"),
        with("kind", "essay"),
        with("name", QString(65, 'n')),
        with("to", 7),
        with("model", "gpt"),
        noMode,
    };
    for (const QJsonObject &body : bad) {
        const HttpResult result = ask(*backend, user.accessToken, body);
        EXPECT_EQ(result.status, 400) << QJsonDocument(body).toJson().left(120).toStdString();
        EXPECT_TRUE(result.json["error"].isString());
    }
    // An array is valid JSON but not an object, and a lone brace does not parse at all; both must
    // end in the same status.
    EXPECT_EQ(ask(*backend, user.accessToken, QByteArray("[1]")).status, 400);
    EXPECT_EQ(ask(*backend, user.accessToken, QByteArray("{")).status, 400);
    // Over 64 KiB: refused before it is read as JSON.
    EXPECT_EQ(ask(*backend, user.accessToken, QByteArray(64 * 1024 + 1, ' ')).status, 413);
    // Refused requests use none of the allowance.
    EXPECT_EQ(ask(*backend, user.accessToken, question("hi")).json["remaining"], 49);
}

TEST_F(ZorliChat, AnswersRepeatAndKeepTheirLength)
{
    // This user asks 39 questions in all: 2 with the name, 3 modes × 6 lines × 2 kinds = 36, and 1
    // at the end. With an allowance of 50, each further line costs 6 more, so two more lines would
    // make 51 and the last question would get a 429.
    const TestUser user = backend->createUser();
    QJsonObject named = question("how do I cheer up a friend?");
    named.insert("name", "Kim Park");
    const HttpResult first = ask(*backend, user.accessToken, named);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json["kind"], "chat");
    EXPECT_EQ(first.json["remaining"], 49);
    const QString reply = first.json["reply"].toString();
    // Only the first word of "Kim Park" goes into the greeting.
    EXPECT_TRUE(reply.startsWith("Hi Kim! ")) << reply.toStdString();
    EXPECT_EQ(ask(*backend, user.accessToken, named).json["reply"].toString(), reply);

    // Besides lines that match a topic, there are an empty one, one of emoji only and one at the
    // full 4000 characters. They must still get an answer that is not blank.
    const QStringList lines{"hello", "we had a fight", "what about her birthday", "", "🐼🐼🐼", QString(4000, 'w')};
    for (const QString mode : {"chat", "bf", "gf"}) {
        for (const QString &line : lines) {
            const HttpResult chat = ask(*backend, user.accessToken, question(line, "chat", mode));
            ASSERT_EQ(chat.status, 200);
            EXPECT_LE(words(chat.json["reply"].toString()), 40);
            EXPECT_FALSE(chat.json["reply"].toString().trimmed().isEmpty());
            QJsonObject draft = question(line, "draft", mode);
            // 64 characters is the longest addressee accepted, and it forces the cut: the draft
            // for "we had a fight" has 75 UTF-16 units without the name and 139 with it, over the
            // limit of 120.
            draft.insert("to", QString(64, 'B'));
            const HttpResult drafted = ask(*backend, user.accessToken, draft);
            ASSERT_EQ(drafted.status, 200);
            EXPECT_LE(drafted.json["reply"].toString().size(), 120);
            EXPECT_EQ(drafted.json["kind"], "draft");
        }
    }
    // The message says "bo" and the field says "Bo". The check is case-sensitive, so it passes
    // only when the addressee comes from the field.
    QJsonObject toBo = question("what should I tell @bo for her birthday?", "draft");
    toBo.insert("to", "Bo");
    EXPECT_TRUE(ask(*backend, user.accessToken, toBo).json["reply"].toString().contains("Bo"));
}

TEST(ZorliChatAllowance, TheDailyAllowanceEndsWithTheRestingText)
{
    // The allowance is an option of the whole backend, so this test starts its own instead of
    // lowering it for the shared one.
    LocalBackendOptions options;
    options.zorliAllowance = 2;
    LocalBackend backend(options);
    const TestUser a = backend.createUser();
    const TestUser b = backend.createUser();
    EXPECT_EQ(ask(backend, a.accessToken, question("secret words one")).json["remaining"], 1);
    EXPECT_EQ(ask(backend, a.accessToken, question("secret words two")).json["remaining"], 0);
    const HttpResult third = ask(backend, a.accessToken, question("secret words three"));
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.json["error"], "You have used today's free Zorli messages. Come back tomorrow 🐾");
    // Each account has its own allowance.
    EXPECT_EQ(ask(backend, b.accessToken, question("hi")).json["remaining"], 1);

    // Only the counts are kept: no chat text in the store or the log.
    const QString name = QUuid::createUuid().toString();
    {
        // The handle and the query live in an inner block because both must be gone before
        // removeDatabase(); Qt warns about a connection that is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(backend.dataDir() + "/zq.sqlite");
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        ASSERT_TRUE(db.open());
        QSqlQuery rows(db);
        rows.exec("SELECT user_id, count FROM zorli_daily ORDER BY count DESC");
        // The highest count comes first, which is the first user's. It is 2 and not 3, so the
        // refused third question was not counted.
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(1).toInt(), 2);
    }
    QSqlDatabase::removeDatabase(name);
    backend.stop();
    // Looks through every file listed in the data folder, not just the database. The three
    // questions share the words searched for, so one search covers the refused one too.
    for (const QString &file : QDir(backend.dataDir()).entryList(QDir::Files)) {
        QFile f(backend.dataDir() + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("secret words")) << file.toStdString();
    }
}
