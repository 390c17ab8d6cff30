// The encryption manager's keys against the real local backend: new keys with their backup, a
// restart, linking a second device, the recovery key, and starts that fail.

#include "e2ee_test_support.h"

#include "zq_core/encoding.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/key_backup.h"
#include "zq_testing/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zq;
using namespace zq::testing;
using namespace zq::e2ee_testing;

namespace {

const QString kTryAgain = QStringLiteral("Something went wrong. Please try again.");

template <typename Failure, typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &failure) {
        return failure.message();
    } catch (const std::exception &other) {
        return QStringLiteral("another failure: ") + QString::fromUtf8(other.what());
    }
    return QStringLiteral("no failure");
}

QStringList paths(const QList<RelayProxy::Request> &requests, const QString &device)
{
    QStringList out;
    for (const RelayProxy::Request &request : requests) {
        if (request.device == device)
            out.append(QString::fromLatin1(request.method) + u' ' + request.path);
    }
    return out;
}

// Publishes keys for the user directly, as another device of the account would have.
AccountKeys publishDirectly(LocalBackend &backend, const TestUser &user)
{
    const AccountKeys keys = AccountKeys::generate();
    const PublicKeys &pub = keys.publicKeys();
    const HttpResult put = backend.relay(user, "PUT", "v2/keys",
                                         QJsonObject{{"kid", pub.id()}, {"enc", base64UrlEncode(pub.enc())}, {"sig", base64UrlEncode(pub.sig())}});
    EXPECT_EQ(put.status, 200);
    return keys;
}

} // namespace

class E2eeDevices : public E2eeBackendTest {};

TEST_F(E2eeDevices, FreshAccountBacksUpBeforePublishingAndARestartPublishesNothing)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto a = device(user, "Device A");
    int wakes = 0;
    a->e2ee->wakeSync = [&wakes] { ++wakes; };
    start(*a);

    EXPECT_EQ(a->e2ee->status(), E2eeStatus::showRecoveryKey);
    EXPECT_TRUE(a->e2ee->ready());
    EXPECT_EQ(a->e2ee->kid().size(), 16);
    EXPECT_EQ(a->relay->sealer(), a->e2ee.get());
    EXPECT_TRUE(a->relay->e2eeExpected());
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(paths(proxy->requests(), "Device A"),
              QStringList({"GET v2/keys", "PUT v2/keys/backup", "PUT v2/keys", "GET v2/keys"}));

    // The keychain holds the keys and the recovery key in six groups of four.
    const std::optional<QString> recovery = a->e2ee->recoveryKey();
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(QRegularExpression("^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){5}$").match(*recovery).hasMatch()) << recovery->toStdString();
    EXPECT_EQ(storedKid(*a), a->e2ee->kid());
    EXPECT_EQ(a->store.items().value(E2ee::recoveryItem(user.id)), *recovery);
    EXPECT_TRUE(a->store.items().contains("vimbozorli.e2ee." + user.id.toUpper()));

    // The relay's backup opens with that recovery key to the published keys.
    const QJsonObject backup = backend->relay(user, "GET", "v2/keys/backup").json.value("backup").toObject();
    EXPECT_EQ(unlockBackup(backup, *recovery).publicKeys().id(), a->e2ee->kid());

    a->e2ee->recoveryKeySaved();
    EXPECT_EQ(a->e2ee->status(), E2eeStatus::ready);

    // A second start for the same user and client does nothing.
    const qsizetype before = proxy->requests().size();
    start(*a);
    EXPECT_EQ(proxy->requests().size(), before);

    // After a restart the stored keys are used as they are.
    const QString kid = a->e2ee->kid();
    restart(*a);
    start(*a);
    EXPECT_EQ(a->e2ee->status(), E2eeStatus::ready);
    EXPECT_EQ(a->e2ee->kid(), kid);
    EXPECT_EQ(a->e2ee->recoveryKey(), recovery);
    EXPECT_EQ(paths(proxy->requests().mid(before), "Device A"), QStringList({"GET v2/keys"}));
}

TEST_F(E2eeDevices, SecondDeviceGetsANewCodeAfterA404AndLinksWithTheCodeInLowerCase)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto a = device(user, "Device A");
    auto b = device(user, "Device B");
    start(*a);
    a->e2ee->recoveryKeySaved();

    bool goneOnce = false;
    proxy->intercept = [&goneOnce](const RelayProxy::Request &request) {
        if (request.device == "Device B" && request.action() == "claim" && !goneOnce) {
            goneOnce = true;
            return 404;
        }
        return 0;
    };

    const double started = time.now();
    start(*b);
    ASSERT_EQ(b->e2ee->status(), E2eeStatus::needsLink);
    EXPECT_FALSE(b->e2ee->error());
    const QString firstCode = b->e2ee->linkCode().value_or(QString());
    EXPECT_TRUE(QRegularExpression("^[0-9A-HJKMNP-TV-Z]{4}-[0-9A-HJKMNP-TV-Z]{4}-[0-9A-HJKMNP-TV-Z]{2}$").match(firstCode).hasMatch());
    EXPECT_EQ(b->relay->sealer(), nullptr);
    EXPECT_EQ(b->relay->lockedText(), "🔒 Link this device to read this message.");
    EXPECT_EQ(storedKid(*b), QString());

    // A device without keys cannot approve, and asks the relay nothing.
    const qsizetype before = proxy->requests().size();
    EXPECT_EQ(failureOf<ZqFailure>(b->e2ee->approveLink(firstCode)), "This device is not set up for encrypted chats yet.");
    EXPECT_EQ(proxy->requests().size(), before);
    // Nor can it send in the clear.
    EXPECT_EQ(failureOf<ZqFailure>(b->relay->send("wave", "M1", user.id, "hi", "friendly")),
              "Link this device first, so your messages stay end-to-end encrypted.");

    // The first claim meets a 404: a new code with a new temporary key is announced.
    ASSERT_TRUE(advanceUntil(3, [&] { return !b->e2ee->claiming() && b->e2ee->linkCode() != firstCode; }));
    EXPECT_EQ(b->e2ee->status(), E2eeStatus::needsLink);
    EXPECT_FALSE(b->e2ee->error());
    const QString code = *b->e2ee->linkCode();
    const QList<RelayProxy::Request> creates = proxy->matching("Device B", "POST", "v2/devices/link");
    ASSERT_EQ(creates.size(), 3); // create, claim (404), create
    EXPECT_EQ(creates[0].action(), "create");
    EXPECT_EQ(creates[1].action(), "claim");
    EXPECT_EQ(creates[1].body.value("lookup"), creates[0].body.value("lookup"));
    EXPECT_EQ(creates[2].action(), "create");
    EXPECT_EQ(creates[2].body.value("lookup").toString(), linkLookup(code));
    EXPECT_NE(creates[2].body.value("tempPub"), creates[0].body.value("tempPub"));

    // Claims every 3 s while nobody approves.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(advanceUntil(3, [&] {
            return !b->e2ee->claiming() && proxy->matching("Device B", "POST", "v2/devices/link").size() == 3 + i;
        }));
    }
    QList<double> claimTimes;
    for (const RelayProxy::Request &request : proxy->matching("Device B", "POST", "v2/devices/link")) {
        if (request.action() == "claim")
            claimTimes.append(request.at - started);
    }
    EXPECT_EQ(claimTimes, QList<double>({3, 6, 9}));

    // The first device approves with the code typed in lower case; the next claim brings the keys.
    runTask(a->e2ee->approveLink(code.toLower()));
    ASSERT_TRUE(advanceUntil(3, [&] { return b->e2ee->status() == E2eeStatus::ready; }));
    EXPECT_EQ(b->e2ee->kid(), a->e2ee->kid());
    EXPECT_EQ(b->store.items().value(E2ee::keyItem(user.id)), a->store.items().value(E2ee::keyItem(user.id)));
    EXPECT_FALSE(b->e2ee->linkCode());
    EXPECT_FALSE(b->e2ee->recoveryKey());
    EXPECT_EQ(b->relay->sealer(), b->e2ee.get());
    EXPECT_EQ(b->relay->lockedText(), "🔒 Unlocking this message…");
    // Received keys are not published again, and claiming has stopped: what stays planned is each
    // device's look-up of the keys a minute after its last.
    EXPECT_EQ(proxy->count("Device B", "PUT", "v2/keys"), 0);
    EXPECT_EQ(time.pending(), 2);
    EXPECT_GT(*time.nextDue(), time.now() + 3);
}

TEST_F(E2eeDevices, RecoveryKeyTypedDifferentlyUnlocksAndAWrongOneDoesNot)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto a = device(user, "Device A");
    auto c = device(user, "Device C");
    start(*a);
    const QString recovery = a->e2ee->recoveryKey().value_or(QString());
    start(*c);
    ASSERT_EQ(c->e2ee->status(), E2eeStatus::needsLink);

    EXPECT_EQ(failureOf<CryptoFailure>(c->e2ee->useRecoveryKey(newRecoveryKey())), "That recovery key does not match.");
    EXPECT_EQ(failureOf<CryptoFormatError>(c->e2ee->useRecoveryKey("ABCD-EFGH")), "A recovery key has 24 letters and numbers.");
    EXPECT_EQ(c->e2ee->status(), E2eeStatus::needsLink);
    EXPECT_EQ(storedKid(*c), QString());

    // Lower case, blanks instead of hyphens, and the look-alike letters.
    QString typed = recovery.toLower();
    typed.replace('-', "  ");
    typed.replace('0', 'o');
    typed.replace('1', 'l');
    runTask(c->e2ee->useRecoveryKey(typed));
    EXPECT_EQ(c->e2ee->status(), E2eeStatus::ready);
    EXPECT_EQ(c->e2ee->kid(), a->e2ee->kid());
    EXPECT_EQ(storedKid(*c), a->e2ee->kid());
    EXPECT_EQ(c->store.items().value(E2ee::recoveryItem(user.id)), recovery);
    EXPECT_EQ(c->e2ee->recoveryKey(), recovery);
    EXPECT_FALSE(c->e2ee->linkCode());
    EXPECT_EQ(proxy->count("Device C", "PUT", "v2/keys"), 0);
}

TEST_F(E2eeDevices, RecoveryRefusesAMissingBackupAndKeysThatAreNotTheAccountsOwn)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    publishDirectly(*backend, user);
    auto c = device(user, "Device C");
    start(*c);
    ASSERT_EQ(c->e2ee->status(), E2eeStatus::needsLink);
    EXPECT_EQ(failureOf<ZqFailure>(c->e2ee->useRecoveryKey(newRecoveryKey())),
              "There is no backup for this account. Link from another device instead.");

    // A backup of other keys than the published ones.
    const QString recovery = newRecoveryKey();
    const QJsonObject stale = QJsonDocument::fromJson(lockBackup(AccountKeys::generate(), recovery).toJson()).object();
    ASSERT_EQ(backend->relay(user, "PUT", "v2/keys/backup", QJsonObject{{"backup", stale}}).status, 200);
    EXPECT_EQ(failureOf<CryptoFailure>(c->e2ee->useRecoveryKey(recovery)), "Those keys are not this account’s current keys.");
    EXPECT_EQ(c->e2ee->status(), E2eeStatus::needsLink);
    EXPECT_EQ(storedKid(*c), QString());
    EXPECT_FALSE(c->store.items().contains(E2ee::recoveryItem(user.id)));
}

// Starting fresh that fails leaves the device waiting for a link again, never showing a recovery
// key for keys it does not use.
TEST_F(E2eeDevices, StartFreshThatFailsKeepsTheDeviceWaitingForALink)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto a = device(user, "Device A");
    auto b = device(user, "Device B");
    start(*a);
    start(*b);
    ASSERT_EQ(b->e2ee->status(), E2eeStatus::needsLink);
    b->e2ee->recoveryKeySaved(); // nothing to confirm
    EXPECT_EQ(b->e2ee->status(), E2eeStatus::needsLink);

    proxy->intercept = [](const RelayProxy::Request &request) {
        return request.device == "Device B" && request.is("PUT", "v2/keys") ? 503 : 0;
    };
    EXPECT_EQ(failureOf<ZqFailure>(b->e2ee->startFresh()), "The test relay refused this request.");
    EXPECT_EQ(b->e2ee->status(), E2eeStatus::needsLink);
    EXPECT_TRUE(b->e2ee->linkCode());
    EXPECT_EQ(b->relay->sealer(), nullptr);
    // Claiming again, beside both devices' minute look-ups of the keys.
    EXPECT_EQ(time.pending(), 3);
    EXPECT_LE(*time.nextDue(), time.now() + 3);

    proxy->intercept = nullptr;
    runTask(b->e2ee->startFresh());
    EXPECT_EQ(b->e2ee->status(), E2eeStatus::showRecoveryKey);
    EXPECT_NE(b->e2ee->kid(), a->e2ee->kid());
    EXPECT_EQ(storedKid(*b), b->e2ee->kid());
    EXPECT_FALSE(b->e2ee->linkCode());
    EXPECT_EQ(time.pending(), 2);
    EXPECT_GT(*time.nextDue(), time.now() + 3);
}

// Accepting linked keys can fail after the relay has handed them out (it does so once): the keys
// are kept, the user is told, and the acceptance is tried again on the next tick.
TEST_F(E2eeDevices, AcceptanceOfLinkedKeysIsRetriedAfterANetworkOrKeychainFailure)
{
    for (const QString &failure : {QStringLiteral("network"), QStringLiteral("keychain")}) {
        SCOPED_TRACE(failure.toStdString());
        const TestUser user = backend->createRegisteredUser("Ada");
        auto a = device(user, "Device A, " + failure);
        const QString name = "Device B, " + failure;
        auto b = device(user, name);
        start(*a);
        start(*b);
        ASSERT_EQ(b->e2ee->status(), E2eeStatus::needsLink);
        runTask(a->e2ee->approveLink(*b->e2ee->linkCode()));

        // The network case refuses every fetch of the directory until the device has told the user.
        bool claimed = false;
        proxy->intercept = [&, raw = b.get()](const RelayProxy::Request &request) {
            if (request.device != name)
                return 0;
            if (request.action() == "claim") {
                claimed = true;
                if (failure == "keychain")
                    raw->store.failNext(1); // the next keychain call is the write of the keys
            } else if (claimed && failure == "network" && request.is("GET", "v2/keys") && raw->e2ee->error() != kTryAgain) {
                return -1;
            }
            return 0;
        };
        ASSERT_TRUE(advanceUntil(3, [&] { return !b->e2ee->claiming() && b->e2ee->error() == kTryAgain; }));
        EXPECT_EQ(b->e2ee->status(), E2eeStatus::needsLink);
        EXPECT_EQ(storedKid(*b), QString());

        ASSERT_TRUE(advanceUntil(3, [&] { return b->e2ee->status() == E2eeStatus::ready; }));
        EXPECT_FALSE(b->e2ee->error());
        EXPECT_EQ(b->e2ee->kid(), a->e2ee->kid());
        EXPECT_EQ(storedKid(*b), a->e2ee->kid());
        int claims = 0;
        for (const RelayProxy::Request &request : proxy->matching(name, "POST", "v2/devices/link"))
            claims += request.action() == "claim" ? 1 : 0;
        EXPECT_EQ(claims, 1);
        proxy->intercept = nullptr;
    }
}

// A stored key item that cannot be parsed counts as absent and stays until new keys replace it;
// stored keys that are not the published ones are removed.
TEST_F(E2eeDevices, StoredKeyItemsThatCannotBeUsed)
{
    struct Case {
        const char *name;
        bool published;
        QString stored; // empty: valid keys other than the published ones
        E2eeStatus status;
        bool itemKept;
    };
    const QList<Case> cases = {
        {"garbage, nothing published", false, "{not json", E2eeStatus::showRecoveryKey, false},
        {"wrong version, nothing published", false, R"({"v":2,"enc":"AA","sig":"AA"})", E2eeStatus::showRecoveryKey, false},
        {"garbage, keys published", true, "{not json", E2eeStatus::needsLink, true},
        {"other keys, keys published", true, QString(), E2eeStatus::needsLink, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TestUser user = backend->createRegisteredUser("Ada");
        if (c.published)
            publishDirectly(*backend, user);
        auto d = device(user, "Device D");
        const QString stored = c.stored.isEmpty() ? AccountKeys::generate().serialize() : c.stored;
        d->store.set(E2ee::keyItem(user.id), stored);
        start(*d);
        EXPECT_EQ(d->e2ee->status(), c.status);
        if (c.itemKept) {
            EXPECT_EQ(d->store.items().value(E2ee::keyItem(user.id)), stored);
        } else if (c.status == E2eeStatus::showRecoveryKey) {
            EXPECT_EQ(storedKid(*d), d->e2ee->kid()); // replaced by the new keys
        } else {
            EXPECT_FALSE(d->store.items().contains(E2ee::keyItem(user.id)));
        }
        EXPECT_TRUE(d->log.filter("could not start").isEmpty()) << d->log.join('\n').toStdString();
    }
}

TEST_F(E2eeDevices, RelayThatIsDownAtStartIsRetriedOnSchedule)
{
    const TestUser user = backend->createRegisteredUser("Ada");
    auto a = device(user, "Device A");
    bool down = true;
    proxy->intercept = [&down](const RelayProxy::Request &) { return down ? -1 : 0; };

    const double started = time.now();
    start(*a);
    EXPECT_EQ(a->e2ee->status(), E2eeStatus::off);
    EXPECT_EQ(a->relay->sealer(), nullptr);
    EXPECT_TRUE(a->relay->e2eeExpected());
    ASSERT_EQ(a->log.size(), 1);
    EXPECT_EQ(a->log[0], "End-to-end encryption could not start yet: Could not reach the connection service. Check your connection.");
    EXPECT_EQ(failureOf<ZqFailure>(a->relay->send("wave", "M1", user.id, "hi", "friendly")),
              "Your chats are still unlocking. Try again in a moment.");

    // One attempt of the manager may reach the relay twice: the network layer resends a request
    // whose connection dropped. Attempts are told apart by their time.
    const auto attemptTimes = [&] {
        QList<double> at;
        for (const RelayProxy::Request &request : proxy->matching("Device A", "GET", "v2/keys")) {
            if (at.isEmpty() || at.last() != request.at - started)
                at.append(request.at - started);
        }
        return at;
    };
    int expected = 1;
    for (const double delay : {5, 15, 30, 60, 120, 300, 300}) {
        time.advance(delay - 0.5);
        EXPECT_EQ(attemptTimes().size(), expected) << "retried before " << delay << " s";
        ++expected;
        ASSERT_TRUE(advanceUntil(0.5, [&] { return a->log.size() == expected && a->e2ee->status() == E2eeStatus::off; }));
    }
    EXPECT_EQ(attemptTimes(), QList<double>({0, 5, 20, 50, 110, 230, 530, 830}));
    EXPECT_EQ(a->log.size(), 8);

    down = false;
    ASSERT_TRUE(advanceUntil(300, [&] { return a->e2ee->status() == E2eeStatus::showRecoveryKey; }));
    EXPECT_EQ(a->relay->sealer(), a->e2ee.get());
}
