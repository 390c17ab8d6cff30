// What was acknowledged survives a crash and a restart.

#include "backend/secrets.h"

#include "zq_core/encoding.h"
#include "zq_testing/local_backend.h"
#include "zq_testing/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using zq::testing::HttpResult;
using zq::testing::LocalBackend;
using zq::testing::TestUser;

// Sixty moments are posted at once, the backend is killed as soon as fifteen have been answered
// with 200, and after a restart Bo's sync must list each id that was acknowledged. The check runs
// one way only: a moment that was stored but whose answer never reached the client is allowed.
TEST(Restart, KillNineMidWriteKeepsEveryAcknowledgedMoment)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);

    // Many sends in flight; the process dies while some are still being written.
    QNetworkAccessManager network;
    struct Send {
        QString id;
        QNetworkReply *reply;
    };
    std::vector<Send> sends;
    for (int i = 0; i < 60; ++i) {
        QNetworkRequest request{QUrl(backend.relayUrl() + QStringLiteral("/v2/moments"))};
        request.setRawHeader("Authorization", "Bearer " + ada.accessToken.toUtf8());
        request.setRawHeader("Content-Type", "application/json");
        // Ids are in capitals and compared exactly at the end, so they must come back in the
        // letter case they were sent in.
        const QString id = QStringLiteral("KILL-%1").arg(i);
        const QJsonObject body{{QStringLiteral("id"), id}, {QStringLiteral("recipient"), bo.id}, {QStringLiteral("gesture"), QStringLiteral("hug")},
                               {QStringLiteral("text"), QStringLiteral("moment %1").arg(i)}, {QStringLiteral("tone"), QStringLiteral("friendly")}};
        sends.push_back({id, network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact))});
    }
    // A reply cut off by the kill also counts as finished, but it has no status code, which
    // toInt() reads as 0, so it stays out of the set.
    const auto acknowledged = [&] {
        QSet<QString> out;
        for (const Send &send : sends) {
            if (send.reply->isFinished() && send.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                out.insert(send.id);
        }
        return out;
    };
    ASSERT_TRUE(zq::testing::pumpUntil([&] { return acknowledged().size() >= 15; }, 10000));
    backend.kill();
    // Answers already on their way when the process died still count, so the set is taken only
    // once the replies have finished. A reply still open after 5 s is simply not counted.
    zq::testing::pumpUntil([&] { return std::all_of(sends.begin(), sends.end(), [](const Send &s) { return s.reply->isFinished(); }); }, 5000);
    const QSet<QString> acked = acknowledged();
    for (const Send &send : sends)
        send.reply->deleteLater();

    backend.start();
    const HttpResult synced = backend.relay(bo, "GET", QStringLiteral("v2/sync"));
    ASSERT_EQ(synced.status, 200);
    QSet<QString> stored;
    for (const QJsonValue &m : synced.json.value(QStringLiteral("moments")).toArray())
        stored.insert(m.toObject().value(QStringLiteral("id")).toString());
    // Keeps the loop below from passing on an empty set.
    EXPECT_GE(acked.size(), 15);
    for (const QString &id : acked)
        EXPECT_TRUE(stored.contains(id)) << id.toStdString();
}

// Leaves an account, a friendship and a public key behind, stops the backend in order, and reads
// all three back: Ada through a new sign-in, Bo through his old token.
TEST(Restart, ACleanStopKeepsAccountsFriendshipsAndKeys)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    backend.makeFriends(ada, bo);
    const QByteArray enc(32, 'e');
    const QByteArray sig(32, 's');
    // The key id is the first 12 bytes of the SHA-256 over enc followed by sig, which base64url
    // turns into 16 characters. Swapping the two keys would give another id.
    const QString kid = zq::base64UrlEncode(zq::backend::sha256(enc + sig).left(12));
    ASSERT_EQ(backend.relay(ada, "PUT", QStringLiteral("v2/keys"),
                            {{QStringLiteral("kid"), kid}, {QStringLiteral("enc"), zq::base64UrlEncode(enc)}, {QStringLiteral("sig"), zq::base64UrlEncode(sig)}})
                  .status,
              200);

    backend.stop();
    EXPECT_FALSE(backend.running());
    backend.start();

    const TestUser again = backend.signIn(ada);
    const HttpResult synced = backend.relay(again, "GET", QStringLiteral("v2/sync"));
    ASSERT_EQ(synced.status, 200);
    // at(0) of an empty array gives an undefined value and so an empty string: a lost friendship
    // fails this comparison instead of crashing.
    EXPECT_EQ(synced.json.value(QStringLiteral("connections")).toArray().at(0).toObject().value(QStringLiteral("id")).toString(), bo.id);
    // The session from before the restart still works.
    EXPECT_EQ(backend.relay(bo, "GET", QStringLiteral("v2/keys")).json.value(QStringLiteral("keys")).toObject().value(ada.id).toObject()
                  .value(QStringLiteral("current")).toObject().value(QStringLiteral("kid")).toString(),
              kid);
}
