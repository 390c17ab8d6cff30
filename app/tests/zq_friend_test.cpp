// zq-friend, the command-line second user, run as a program against the local backend.

#include "zq_testing/backend_fixture.h"
#include "zq_testing/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace zq::testing;

namespace {

// What one run of the program left behind. The tests tell three exit codes apart: 0 for success, 1
// for a request that could not be met and 2 for options that don't go together.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// Runs the real program as Sam and plays the other people through direct relay calls, so that each
// side is checked from the opposite end.
class ZqFriend : public BackendFixture {
protected:
    // The options that go before the command in each run. The password is the same for all
    // accounts, so a later run with the same email signs in to the account that an earlier "up"
    // created.
    QStringList base(const QString &email) const
    {
        return {QStringLiteral("--email"), email, QStringLiteral("--password"), QStringLiteral("sam-secret-1"),
                QStringLiteral("--backend"), backend->baseUrl(), QStringLiteral("--key"), backend->publishableKey(),
                QStringLiteral("--data"), backend->dataDir()};
    }

    // Starts one process per command and blocks until it ends, for at most 60 seconds. Nothing is
    // kept between calls on this side: what a later run knows comes from the backend or from the
    // program's own storage.
    Outcome run(const QString &email, const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(ZQ_FRIEND_EXE), base(email) + arguments);
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Reads the moments as the given user sees them. An answer without that field gives an empty
    // array, which the size checks then catch.
    QJsonArray momentsOf(const TestUser &user)
    {
        return backend->relay(user, "GET", QStringLiteral("v2/sync")).json.value(QStringLiteral("moments")).toArray();
    }

    static QString unique(const QString &name)
    {
        // One counter for the whole test process, so no two calls share an address even when the
        // name is the same: "sam" becomes sam1, then sam2.
        static int counter = 0;
        return name + QString::number(++counter) + QStringLiteral("@friend.test");
    }
};

} // namespace

TEST_F(ZqFriend, UpSignsUpWithTheOutboxCodeAndPrintsTheLink)
{
    const QString email = unique("sam");
    const Outcome first = run(email, {"up", "--name", "Sam"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("Vimbo ID: @")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("/?add=")) << first.out.toStdString();
    // A second run signs in to the same account.
    const Outcome again = run(email, {"up"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    // Compares all that follows the first "Vimbo ID:", so the same ID and link must come back. The
    // text before it is left out and may differ between signing up and signing in.
    EXPECT_EQ(again.out.section("Vimbo ID:", 1), first.out.section("Vimbo ID:", 1));
}

TEST_F(ZqFriend, AddSendAndRemindReachTheFriend)
{
    const QString email = unique("sam");
    // Creates the account; the commands that follow sign in to it with the same email.
    ASSERT_EQ(run(email, {"up", "--name", "Sam"}).code, 0);
    const TestUser alex = backend->createRegisteredUser("Alex");
    const Outcome added = run(email, {"add", alex.email});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    // Alex accepts in the app.
    const QJsonArray requests = backend->relay(alex, "GET", "v2/sync").json.value("requests").toArray();
    // The array is indexed next, so an empty one has to stop the test here.
    ASSERT_EQ(requests.size(), 1);
    const QString request = requests[0].toObject().value("id").toString();
    ASSERT_EQ(backend->relay(alex, "POST", "v2/requests", {{"id", request}, {"decision", "accept"}}).status, 200);

    // The friend is given as "alex" though the name is "Alex", so names match without regard to
    // case. What the command line calls a spark reaches the relay as "surprise".
    const Outcome sent = run(email, {"send", "hug", "--spark", "lanterns", "--text", "hello there", "--to", "alex"});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    QJsonArray moments = momentsOf(alex);
    ASSERT_EQ(moments.size(), 1);
    EXPECT_EQ(moments[0].toObject().value("gesture").toString(), "hug");
    EXPECT_EQ(moments[0].toObject().value("surprise").toString(), "lanterns");
    EXPECT_EQ(moments[0].toObject().value("text").toString(), "hello there");

    const Outcome reminded = run(email, {"remind", "--to", "Alex", "--in", "10", "stretch"});
    ASSERT_EQ(reminded.code, 0) << reminded.err.toStdString();
    const QJsonArray reminders = backend->relay(alex, "GET", "v2/reminders").json.value("reminders").toArray();
    ASSERT_EQ(reminders.size(), 1);
    moments = momentsOf(alex);
    // The hug from before plus one new moment: setting a reminder also tells the friend about it.
    ASSERT_EQ(moments.size(), 2);
    bool announced = false;
    // Looks through both moments, since the test doesn't rely on their order. Only the start of
    // the text is compared, because the rest holds a time that changes from run to run.
    for (const QJsonValue &moment : moments)
        announced |= moment.toObject().value("gesture").toString() == "wave" &&
                     moment.toObject().value("text").toString().startsWith("⏰ I set a reminder for you at ");
    EXPECT_TRUE(announced);
}

TEST_F(ZqFriend, SendToACircleReachesItsMembers)
{
    const QString email = unique("sam");
    ASSERT_EQ(run(email, {"up", "--name", "Sam"}).code, 0);
    const TestUser alex = backend->createRegisteredUser("Alex");
    // Here Alex asks and Sam accepts through the program, the other way round from the test
    // before.
    ASSERT_EQ(backend->relay(alex, "POST", "v2/friends", {{"email", email}, {"partner", false}}).status, 200);
    ASSERT_EQ(run(email, {"accept"}).code, 0);
    const QJsonArray friends = backend->relay(alex, "GET", "v2/sync").json.value("connections").toArray();
    ASSERT_EQ(friends.size(), 1);
    // Sam's id is taken from Alex's list of connections, as the circle needs ids and not emails.
    const QString samId = friends[0].toObject().value("id").toString();
    const QString circle = QStringLiteral("C1C2C3C4-0000-4000-8000-00000000000A");
    ASSERT_EQ(backend->relay(alex, "PUT", "v2/circles", {{"id", circle}, {"name", "Book club"}, {"members", QJsonArray{alex.id, samId}}})
                  .status,
              200);

    // The padding around the text and the odd case of the circle's name are deliberate: the text
    // must arrive trimmed, and "book CLUB" must find "Book club".
    const Outcome sent = run(email, {"send", "wave", "--text", "  see you at eight  ", "--circle", "book CLUB"});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_TRUE(sent.out.contains("to Book club")) << sent.out.toStdString();
    // Circle messages come in a list of their own in the sync answer, apart from the "moments"
    // that momentsOf() reads.
    const QJsonArray moments = backend->relay(alex, "GET", "v2/sync").json.value("groupMoments").toArray();
    ASSERT_EQ(moments.size(), 1);
    EXPECT_EQ(moments[0].toObject().value("gesture").toString(), "wave");
    EXPECT_EQ(moments[0].toObject().value("text").toString(), "see you at eight");

    // Refusals: an unknown circle, and a circle with a friend or a spark besides.
    const Outcome unknown = run(email, {"send", "wave", "--circle", "Walkers"});
    // A circle that can't be found ends with 1, whereas the combinations below end with 2.
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("No circle called Walkers.")) << unknown.err.toStdString();
    EXPECT_EQ(run(email, {"send", "wave", "--circle", "Book club", "--to", "Alex"}).code, 2);
    EXPECT_EQ(run(email, {"send", "wave", "--circle", "Book club", "--spark", "lanterns"}).code, 2);
}

TEST_F(ZqFriend, AcceptAnswersEveryIncomingRequest)
{
    const QString email = unique("sam");
    ASSERT_EQ(run(email, {"up", "--name", "Sam"}).code, 0);
    const TestUser kim = backend->createRegisteredUser("Kim");
    const TestUser lee = backend->createRegisteredUser("Lee");
    // Both requests are open before the program runs, so a single "accept" has to answer the two
    // of them.
    for (const TestUser &asker : {kim, lee})
        ASSERT_EQ(backend->relay(asker, "POST", "v2/friends", {{"email", email}, {"partner", false}}).status, 200);
    const Outcome accepted = run(email, {"accept"});
    ASSERT_EQ(accepted.code, 0) << accepted.err.toStdString();
    EXPECT_TRUE(accepted.out.contains("Accepted Kim"));
    EXPECT_TRUE(accepted.out.contains("Accepted Lee"));
    // Confirms on the relay, from Kim's side, that the printed line stands for a real connection.
    EXPECT_EQ(backend->relay(kim, "GET", "v2/sync").json.value("connections").toArray().size(), 1);
}

TEST_F(ZqFriend, ARefusalPrintsTheMessageAndFails)
{
    const QString email = unique("sam");
    ASSERT_EQ(run(email, {"up"}).code, 0);
    const Outcome unknown = run(email, {"add", "@nobody_here_at_all"});
    EXPECT_NE(unknown.code, 0);
    EXPECT_FALSE(unknown.err.trimmed().isEmpty());
    const Outcome stranger = run(email, {"send", "hug", "--to", "Nobody"});
    EXPECT_NE(stranger.code, 0);
    // The message repeats the name as it was typed, which helps to spot a misspelling.
    EXPECT_TRUE(stranger.err.contains("No friend called Nobody."));
    // The extra letter makes an email that never signed up, so the run already fails at signing
    // in.
    const Outcome wrong = run(email + "x", {"accept"});
    EXPECT_NE(wrong.code, 0);
}

TEST_F(ZqFriend, WatchPrintsArrivingMoments)
{
    const QString email = unique("sam");
    ASSERT_EQ(run(email, {"up", "--name", "Sam"}).code, 0);
    const TestUser alex = backend->createRegisteredUser("Alex");
    ASSERT_EQ(run(email, {"add", alex.email}).code, 0);
    const QString request =
        backend->relay(alex, "GET", "v2/sync").json.value("requests").toArray()[0].toObject().value("id").toString();
    ASSERT_EQ(backend->relay(alex, "POST", "v2/requests", {{"id", request}, {"decision", "accept"}}).status, 200);
    // The friendship must be accepted first, since Sam's id is read from the resulting connection.
    const QString samId = backend->relay(alex, "GET", "v2/sync").json.value("connections").toArray()[0].toObject().value("id").toString();

    const QString circle = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ASSERT_EQ(backend->relay(alex, "PUT", "v2/circles",
                             {{"id", circle}, {"name", "Owls"}, {"members", QJsonArray{alex.id, samId}}})
                  .status,
              200);

    QProcess watch;
    watch.start(QStringLiteral(ZQ_FRIEND_EXE), base(email) + QStringList{"watch"});
    // Waits for the first output, a sign that the program is up, before anything is sent. An early
    // exit ends the wait as well, so a crash doesn't cost the full 20 seconds.
    ASSERT_TRUE(pumpUntil([&] { return watch.bytesAvailable() > 0 || watch.state() == QProcess::NotRunning; }, 20000));
    // Circle talk first: it is not what Alex sends Sam, so it is not printed.
    ASSERT_EQ(backend->relay(alex, "POST", "v2/circle-moments",
                             {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}, {"circle", circle},
                              {"gesture", "wave"}, {"text", "circle words"}})
                  .status,
              200);
    ASSERT_EQ(backend->relay(alex, "POST", "v2/moments",
                             {{"id", "A1B2C3D4-0000-4000-8000-000000000001"}, {"recipient", samId}, {"gesture", "wave"},
                              {"text", "hi Sam"}, {"tone", "friendly"}, {"surprise", "lanterns"}, {"duration", 4}})
                  .status,
              200);
    // Output arrives in pieces and each read empties the buffer, so the pieces are joined here; a
    // line split over two reads is still found.
    QString seen;
    pumpUntil(
        [&] {
            seen += QString::fromUtf8(watch.readAllStandardOutput());
            return seen.contains("hi Sam");
        },
        30000);
    // The program is still watching at this point and has to be stopped. Waiting for its end
    // afterwards keeps the QProcess from being destroyed while its process runs.
    watch.kill();
    watch.waitForFinished();
    // The comparison stops after the sign, so the wording used for the surprise is left open.
    EXPECT_TRUE(seen.contains("Alex sent wave with ✧ ")) << seen.toStdString();
    EXPECT_TRUE(seen.contains(": hi Sam"));
    // The circle message was posted before the one waited for, so its absence here is more than a
    // matter of reading too early.
    EXPECT_FALSE(seen.contains("circle words")) << seen.toStdString();
}

TEST_F(ZqFriend, NewAccountsStartWithVariedLooksEachKeptAcrossRuns)
{
    // Holds each look as compact JSON. QJsonObject keeps its keys sorted, so equal looks give
    // equal strings and the set counts the different ones.
    QSet<QString> looks;
    QString firstLook;
    QString firstEmail;
    for (int i = 0; i < 8; ++i) {
        const QString email = unique("crowd");
        const Outcome made = run(email, {"up"});
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        // The program created the account, so the test has no user object for it yet. Signing in
        // with the same email and password gives one that can call the relay.
        TestUser account;
        account.email = email;
        account.password = QStringLiteral("sam-secret-1");
        const TestUser user = backend->signIn(account);
        const QJsonObject avatar =
            backend->relay(user, "GET", "v2/sync").json.value("profile").toObject().value("avatar").toObject();
        EXPECT_FALSE(avatar.value("character").toString().isEmpty());
        EXPECT_FALSE(avatar.value("traits").toObject().isEmpty()) << "the look is stored whole, as the app's own is";
        const QString look = QString::fromUtf8(QJsonDocument(avatar).toJson(QJsonDocument::Compact));
        looks.insert(look);
        if (i == 0) {
            firstLook = look;
            firstEmail = email;
        }
    }
    // Looks may repeat by chance, so four different ones among eight accounts are enough.
    EXPECT_GE(looks.size(), 4) << "eight new friends should not look alike";
    // Running up again signs in and leaves the look as it was.
    ASSERT_EQ(run(firstEmail, {"up"}).code, 0);
    TestUser firstAccount;
    firstAccount.email = firstEmail;
    firstAccount.password = QStringLiteral("sam-secret-1");
    const TestUser first = backend->signIn(firstAccount);
    // Compares the whole avatar as text, so a change in any part of the first account's look would
    // show.
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(backend->relay(first, "GET", "v2/sync").json.value("profile").toObject().value("avatar").toObject())
                                    .toJson(QJsonDocument::Compact)),
              firstLook);
}
