// Calls that reach for someone else's data are refused and change nothing.

#include "zq_testing/local_backend.h"
#include "zq_testing/png_header.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QUuid>

#include <gtest/gtest.h>

using zq::testing::HttpResult;
using zq::testing::LocalBackend;
using zq::testing::TestUser;

namespace {

// Every row of every table, as text, read through a separate read-only connection.
QStringList dump(const QString &dataDir)
{
    // Qt looks connections up by name, and adding one under a name in use replaces the old one. A
    // fresh UUID keeps the two dumps of one test, and the other connections of this process,
    // apart.
    const QString name = QUuid::createUuid().toString();
    QStringList out;
    {
        // The handle and both queries live inside these inner braces so that they are destroyed
        // before removeDatabase runs below. Qt warns and leaves queries unusable when a connection
        // is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dataDir + QStringLiteral("/zq.sqlite"));
        // With this option SQLite refuses writes on the connection, so taking a dump cannot cause
        // the very change it looks for. It also makes a missing file fail to open instead of being
        // created empty.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // A failed open gives a list of one line. Two failed dumps would compare as equal, so the
        // test checks the size of the first one before it relies on it.
        if (!db.open())
            return {QStringLiteral("cannot open")};
        QSqlQuery tables(db);
        // The table names come from the database itself, so a table added to the schema later is
        // covered without a change here.
        tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        QStringList names;
        while (tables.next())
            names.append(tables.value(0).toString());
        for (const QString &table : names) {
            QSqlQuery rows(db);
            // A table name cannot be a bound parameter in SQL, so it is put into the text as a
            // quoted identifier.
            rows.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
            while (rows.next()) {
                // The line starts with the table name, so equal rows in two tables stay distinct.
                // A row of table t with the cells 1 and a becomes "t|1|a".
                QStringList cells{table};
                // The column count is taken from the result, which lets one loop serve tables of
                // different widths. A NULL cell comes out as an empty string.
                for (int i = 0; i < rows.record().count(); ++i)
                    cells.append(rows.value(i).toString());
                out.append(cells.join(u'|'));
            }
        }
        // SELECT without ORDER BY promises no row order, so the lines are sorted to make two dumps
        // comparable. Duplicates stay in, which means an extra copy of a row still shows up as a
        // difference.
        out.sort();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Reads the "id" of one entry in a JSON list. An index past the end, an entry that is not an
// object or a missing field each end as an empty string, so callers assert that the result is not
// empty.
QString idOf(const QJsonArray &items, int index = 0)
{
    return items.at(index).toObject().value(QStringLiteral("id")).toString();
}

} // namespace

// Ada plays the outsider. Setup gives the other users things of their own, then a dump of the
// store is taken, Ada tries each forbidden call, and a second dump must equal the first. The
// status codes show that a call was refused; the dumps show that the refusal came before any
// lasting write.
TEST(Access, ForbiddenCallsAreRefusedAndChangeNothing)
{
    LocalBackend backend;
    const TestUser ada = backend.createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend.createRegisteredUser(QStringLiteral("Bo"));
    const TestUser cy = backend.createRegisteredUser(QStringLiteral("Cy"));
    const TestUser dee = backend.createRegisteredUser(QStringLiteral("Dee"));
    // The friendships form a chain, Ada to Bo to Cy, so Ada and Cy share a friend but are not
    // friends themselves. Dee has no friends at all. Cases that need a stranger use Cy, and cases
    // that need a permitted recipient use Bo.
    backend.makeFriends(ada, bo);
    backend.makeFriends(bo, cy);

    // What belongs to others: Cy's circle with Bo, Bo's party with Cy, Bo's link record, Cy's
    // picture, Bo's reminder for Cy, Bo's open request to Dee, Cy's device and moment.
    const QString circle = QStringLiteral("C1RCLE-0F-CY");
    // Setup steps use ASSERT because a 404 further down proves something only if the thing asked
    // for exists.
    ASSERT_EQ(backend.relay(cy, "PUT", QStringLiteral("v2/circles"),
                            {{QStringLiteral("id"), circle}, {QStringLiteral("name"), QStringLiteral("Cy & Bo")}, {QStringLiteral("members"), QJsonArray{bo.id}}})
                  .status,
              200);
    // The cases below send this id unchanged in a body but in lower case in a path.
    const QString party = QStringLiteral("PARTY-0F-B0");
    ASSERT_EQ(backend.relay(bo, "POST", QStringLiteral("v2/watch"), {{QStringLiteral("id"), party}, {QStringLiteral("invite"), QJsonArray{cy.id}}}).status, 200);
    const QString lookup = QStringLiteral("L00kupL00kupL00kupL00kup");
    ASSERT_EQ(backend.relay(bo, "POST", QStringLiteral("v2/devices/link"),
                            {{QStringLiteral("action"), QStringLiteral("create")}, {QStringLiteral("lookup"), lookup},
                             {QStringLiteral("tempPub"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")}})
                  .status,
              200);
    // The picture is a PNG header for 512 by 512 with 32 filler bytes behind it. The upload has to
    // succeed, or the 404 Ada gets for this avatar near the end would merely mean that there is no
    // picture.
    const QByteArray png = zq::testing::pngHeader(512, 512) + QByteArray(32, 'x');
    ASSERT_EQ(backend.relayToken(cy.accessToken, "PUT", QStringLiteral("v2/avatar/main"), png, {{"Content-Type", "image/png"}}).status, 200);
    // Bo may do this as Cy's friend. Ada sends the same kind of call in the table below and is
    // expected to get 403.
    ASSERT_EQ(backend.relay(bo, "POST", QStringLiteral("v2/reminders"),
                            {{QStringLiteral("id"), QStringLiteral("rem-for-cy")}, {QStringLiteral("recipient"), cy.id},
                             {QStringLiteral("at"), 1900000000.5}, {QStringLiteral("text"), QStringLiteral("Call mum")}})
                  .status,
              200);
    // The id is taken from the first entry of "requests" in the reply. Ada is neither the sender
    // nor the receiver, so both accepting and cancelling it must fail for her.
    const QString request = idOf(backend.relay(bo, "POST", QStringLiteral("v2/friends"), {{QStringLiteral("email"), dee.email}})
                                     .json.value(QStringLiteral("requests")).toArray());
    ASSERT_FALSE(request.isEmpty());
    // Cy syncs with an install id in the header before the device list is read. The status is not
    // checked here; the assertion on cyDevice stops the test if no device is listed.
    backend.relay(cy, "GET", QStringLiteral("v2/sync"), {}, {{"X-ZQ-Install", "0123456789abcdef0123456789abcdef"}});
    const QString cyDevice = idOf(backend.relay(cy, "GET", QStringLiteral("v2/devices")).json.value(QStringLiteral("devices")).toArray());
    // With an empty id the removal case would ask for "v2/devices/" and no longer name Cy's
    // device.
    ASSERT_FALSE(cyDevice.isEmpty());
    ASSERT_EQ(backend.relay(cy, "POST", QStringLiteral("v2/moments"),
                            {{QStringLiteral("id"), QStringLiteral("CY-TO-BO")}, {QStringLiteral("recipient"), bo.id}, {QStringLiteral("gesture"), QStringLiteral("wave")},
                             {QStringLiteral("text"), QStringLiteral("hey")}, {QStringLiteral("tone"), QStringLiteral("friendly")}})
                  .status,
              200);

    // Taken after the last setup call and before the first forbidden one, so any difference at the
    // end comes from the calls in between.
    const QStringList before = dump(backend.dataDir());
    // Rules out an empty dump and the single line that a failed open returns.
    ASSERT_GT(before.size(), 10);

    struct Case {
        const char *name;
        QByteArray method;
        QString path;
        QJsonObject body;
        int status;
    };
    const QJsonObject someEnvelope{{QStringLiteral("v"), 1}, {QStringLiteral("body"), QStringLiteral("x")}};
    // The expected status depends on what is wrong. Sending to a person who is not a friend gives
    // 403, and touching a thing or connection that is not Ada's gives 404, which does not confirm
    // that the id exists. An id with a slash, dot or quote gives 400; in a path the slash is
    // written %2F, so it stays inside one segment until decoded. The last case answers 200 and
    // reports the refusal in its body.
    const Case cases[] = {
        {"leave another's circle", "DELETE", QStringLiteral("v2/circles/") + circle, {}, 404},
        {"take over another's circle", "PUT", QStringLiteral("v2/circles"),
         {{QStringLiteral("id"), circle}, {QStringLiteral("name"), QStringLiteral("Mine")}, {QStringLiteral("members"), QJsonArray()}}, 404},
        {"post to another's circle", "POST", QStringLiteral("v2/circle-moments"),
         {{QStringLiteral("id"), QStringLiteral("X1")}, {QStringLiteral("circle"), circle}, {QStringLiteral("gesture"), QStringLiteral("hug")}, {QStringLiteral("text"), QString()}}, 404},
        {"sealed post to another's circle", "POST", QStringLiteral("v2/sealed-circle-moments"),
         {{QStringLiteral("id"), QStringLiteral("X2")}, {QStringLiteral("circle"), circle}, {QStringLiteral("envelope"), someEnvelope}}, 404},
        {"moment to a non-friend", "POST", QStringLiteral("v2/moments"),
         {{QStringLiteral("id"), QStringLiteral("X3")}, {QStringLiteral("recipient"), cy.id}, {QStringLiteral("gesture"), QStringLiteral("hug")}, {QStringLiteral("text"), QStringLiteral("hi")}}, 403},
        {"sealed moment to a non-friend", "POST", QStringLiteral("v2/sealed-moments"),
         {{QStringLiteral("id"), QStringLiteral("X4")}, {QStringLiteral("recipient"), cy.id}, {QStringLiteral("envelope"), someEnvelope}, {QStringLiteral("charge"), QStringLiteral("none")}}, 403},
        {"reminder for a non-friend", "POST", QStringLiteral("v2/reminders"),
         {{QStringLiteral("id"), QStringLiteral("x5")}, {QStringLiteral("recipient"), cy.id}, {QStringLiteral("at"), 1900000000.0}, {QStringLiteral("text"), QStringLiteral("x")}}, 403},
        {"claim another's link", "POST", QStringLiteral("v2/devices/link"), {{QStringLiteral("action"), QStringLiteral("claim")}, {QStringLiteral("lookup"), lookup}}, 404},
        {"find another's link", "POST", QStringLiteral("v2/devices/link"), {{QStringLiteral("action"), QStringLiteral("find")}, {QStringLiteral("lookup"), lookup}}, 404},
        {"approve another's link", "POST", QStringLiteral("v2/devices/link"),
         {{QStringLiteral("action"), QStringLiteral("approve")}, {QStringLiteral("lookup"), lookup},
          {QStringLiteral("payload"), QJsonObject{{QStringLiteral("epk"), QStringLiteral("a")}, {QStringLiteral("n"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("c")}}}}, 404},
        {"join a party one is not in", "POST", QStringLiteral("v2/watch/") + party.toLower() + QStringLiteral("/respond"), {{QStringLiteral("decision"), QStringLiteral("join")}}, 404},
        {"invite to a party one is not in", "POST", QStringLiteral("v2/watch/") + party.toLower() + QStringLiteral("/invite"), {{QStringLiteral("invite"), QJsonArray{bo.id}}}, 404},
        {"end a party one is not in", "POST", QStringLiteral("v2/watch/") + party.toLower() + QStringLiteral("/end"), {}, 404},
        {"restart another's party", "POST", QStringLiteral("v2/watch"), {{QStringLiteral("id"), party}, {QStringLiteral("invite"), QJsonArray{bo.id}}}, 404},
        {"mark another's reminder done", "POST", QStringLiteral("v2/reminders/rem-for-cy/done"), {}, 404},
        {"nickname a stranger", "PUT", QStringLiteral("v2/nicknames"), {{QStringLiteral("id"), cy.id}, {QStringLiteral("nickname"), QStringLiteral("x")}}, 404},
        {"pin a stranger", "PUT", QStringLiteral("v2/chat-preferences"),
         {{QStringLiteral("kind"), QStringLiteral("friend")}, {QStringLiteral("target"), cy.id}, {QStringLiteral("partner"), true}, {QStringLiteral("pinned"), true}}, 404},
        {"accept another's request", "POST", QStringLiteral("v2/requests"), {{QStringLiteral("id"), request}, {QStringLiteral("decision"), QStringLiteral("accept")}}, 404},
        {"cancel another's request", "POST", QStringLiteral("v2/requests"), {{QStringLiteral("id"), request}, {QStringLiteral("decision"), QStringLiteral("cancel")}}, 404},
        {"unfriend a stranger", "DELETE", QStringLiteral("v2/connections/") + cy.id, {}, 404},
        {"remove another's device", "DELETE", QStringLiteral("v2/devices/") + cyDevice, {}, 404},
        {"path id with an encoded slash", "DELETE", QStringLiteral("v2/connections/..%2F") + cy.id, {}, 400},
        {"avatar owner with a slash", "GET", QStringLiteral("v2/avatar/a%2Fb/main"), {}, 400},
        {"party id with a dot", "POST", QStringLiteral("v2/watch/p.1/end"), {}, 400},
        {"body id with a slash", "POST", QStringLiteral("v2/moments"),
         {{QStringLiteral("id"), QStringLiteral("ok")}, {QStringLiteral("recipient"), QStringLiteral("../") + bo.id}, {QStringLiteral("gesture"), QStringLiteral("hug")}}, 400},
        {"member id with a slash", "PUT", QStringLiteral("v2/circles"),
         {{QStringLiteral("id"), QStringLiteral("MINE")}, {QStringLiteral("name"), QStringLiteral("x")}, {QStringLiteral("members"), QJsonArray{QStringLiteral("a/b")}}}, 400},
        {"moment id with a quote", "POST", QStringLiteral("v2/moments"),
         {{QStringLiteral("id"), QStringLiteral("x'); DROP TABLE moments;--")}, {QStringLiteral("recipient"), bo.id}, {QStringLiteral("gesture"), QStringLiteral("hug")}}, 400},
        {"seal another's moment", "POST", QStringLiteral("v2/sealed-history"),
         {{QStringLiteral("kind"), QStringLiteral("direct")}, {QStringLiteral("id"), QStringLiteral("CY-TO-BO")}, {QStringLiteral("envelope"), someEnvelope}, {QStringLiteral("charge"), QStringLiteral("none")}}, 200},
    };
    for (const Case &c : cases) {
        // Adds the case name to any failure message below. The checks in this loop are EXPECTs, so
        // one run reports every failing case instead of stopping at the first.
        SCOPED_TRACE(c.name);
        const HttpResult reply = backend.relay(ada, c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body.constData();
        // An error status must come with a non-empty "error" text. The one 200 case must say
        // "sealed": false instead, and the final dump confirms that the moment was left as it was.
        if (c.status >= 400)
            EXPECT_FALSE(reply.json.value(QStringLiteral("error")).toString().isEmpty()) << reply.body.constData();
        else
            EXPECT_EQ(reply.json.value(QStringLiteral("sealed")).toBool(), false);
    }
    // ".." as a path segment, sent as raw bytes (an HTTP client would fold it away first).
    for (const QByteArray &path : {QByteArray("v2/circles/.."), QByteArray("v2/circles/%2E%2E"), QByteArray("v2/connections/%2e.")}) {
        // The three paths spell the same segment: plain, fully encoded, and half encoded as
        // "%2e.", which decodes to "..". A check made before decoding would miss the last two.
        SCOPED_TRACE(path.constData());
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), backend.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        // The helper is bypassed, so the full path and headers are written by hand. Ada's valid
        // token is included so that the 400 is about the path and not a 401. "Connection: close"
        // asks the server to hang up after its reply, which ends the read loop below.
        socket.write("DELETE /functions/v1/relay/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
                     + ada.accessToken.toUtf8() + "\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        // A reply can arrive in several pieces. The loop gathers them until the wait fails, either
        // because the server closed the connection or because nothing came for five seconds.
        while (socket.waitForReadyRead(5000))
            reply += socket.readAll();
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 400")) << reply.constData();
        EXPECT_TRUE(reply.contains("\"error\":"));
    }

    // Without a valid token nothing is answered.
    EXPECT_EQ(backend.relayToken(QString(), "GET", QStringLiteral("v2/sync")).status, 401);
    EXPECT_EQ(backend.relayToken(QStringLiteral("forged"), "GET", QStringLiteral("v2/sync")).status, 401);
    // The most destructive call is tried with a bad token too. The final dump would show it if an
    // account had gone.
    EXPECT_EQ(backend.relayToken(QStringLiteral("forged"), "DELETE", QStringLiteral("v2/account")).status, 401);

    // What Ada reads holds nothing of Cy's.
    EXPECT_EQ(backend.relay(ada, "GET", QStringLiteral("v2/avatar/") + cy.id.toLower() + QStringLiteral("/main")).status, 404);
    // Cy has no tie to Ada, so Cy's id must not appear as a key in the key list or in the avatar
    // list.
    EXPECT_FALSE(backend.relay(ada, "GET", QStringLiteral("v2/keys")).json.value(QStringLiteral("keys")).toObject().contains(cy.id));
    EXPECT_FALSE(backend.relay(ada, "GET", QStringLiteral("v2/avatars")).json.contains(cy.id));
    // Searches the raw reply instead of one field, so Cy's id is found wherever it might stand in
    // the sync data.
    EXPECT_FALSE(backend.relay(ada, "GET", QStringLiteral("v2/sync")).body.contains(cy.id.toUtf8()));
    // Covers both Bo's reminder for Cy and the one Ada tried to create above.
    EXPECT_TRUE(backend.relay(ada, "GET", QStringLiteral("v2/reminders")).json.value(QStringLiteral("reminders")).toArray().isEmpty());

    // Compares the whole store, so a stray row in a table that no case names fails the test as
    // well. The reads just above are included: they must not leave a trace either.
    EXPECT_EQ(dump(backend.dataDir()), before);
}
