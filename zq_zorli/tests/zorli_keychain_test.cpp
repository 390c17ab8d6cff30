// The own key in the real Secret Service, run by keychain_session.sh in a private session.

#include "shipped_rules.h"
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_core/virtual_time.h"
#include "zq_testing/run_task.h"
#include "zq_zorli/prefs_chat.h"
#include "zq_zorli/prefs_settings.h"
#include "zq_zorli/secure_vault.h"
#include "zq_zorli/zorli_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace zq;
using zq::testing::runTask;

TEST(ZorliKeychain, AKeyLivesOnlyInTheSecretServiceItem)
{
    // The test writes to the session's real keyring and reads through the whole home directory, so
    // it runs only where the variable is exactly "1".
    if (qEnvironmentVariable("ZQ_KEYCHAIN_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "runs in its own keyring session (keychain_session.sh)";
    const QString home = QDir::homePath();
    const QString key = QStringLiteral("sk-live-keychain-4b1d9c0e77aa");
    VirtualTime time;
    KeychainStore keychain;
    SettingsPrefs prefs(home + QStringLiteral("/.config/vimbozorli/settings.ini"));
    PrefsChat chat(prefs);
    PrefsSettings settings(prefs);
    SecureVault vault(keychain);
    ZorliStore store(ZorliStore::Parts{
        .rules = zq::testing::shippedRules(),
        .settings = settings,
        .vault = vault,
        .memory = chat,
        .friends = [] { return QList<ZorliFriend>(); },
        .accountId = [] { return std::optional<QString>(QStringLiteral("acct")); },
        .userName = [] { return QString(); },
        .send = [](QString, QString) -> QCoro::Task<void> { co_return; },
        .token = []() -> QCoro::Task<QString> { co_return QString(); },
        .run = [](ZorliRequest) -> QCoro::Task<ZorliReply> { co_return ZorliReply{QStringLiteral("Hi hi hi"), {}}; },
    });
    const zq::testing::RunOptions slow{120, 60000};
    runTask(store.init(), &time, slow);
    // The checks below mean nothing unless the key was accepted, so a failure here ends the test
    // and shows the store's status.
    ASSERT_TRUE(runTask(store.connect(ZorliProviderKind::openai, key, QString()), &time, slow)) << store.status().toStdString();
    // Read straight from the keychain, past the store and the vault, to show that the key really
    // arrived there.
    EXPECT_EQ(runTask(keychain.read(QStringLiteral("vimbozorli.zorli.openai")), &time, slow), key);

    // Not in a preference, not in any file under HOME (the keyring's own file is encrypted).
    for (const QString &name : prefs.keys())
        EXPECT_FALSE(prefs.value(name).toString().contains(key)) << name.toStdString();
    // The settings lie under .config, a hidden directory, which the walk would pass by without
    // QDir::Hidden.
    QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int searched = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Counts only the files that could be opened; the others are skipped, not failed.
        ++searched;
        EXPECT_FALSE(file.readAll().contains(key.toUtf8())) << file.fileName().toStdString();
    }
    // With no file read, the loop above would have passed without checking anything.
    EXPECT_GT(searched, 0);

    // Disconnecting has to remove the item itself: the read must give no value at all, not an
    // empty one.
    runTask(store.disconnect(), &time, slow);
    EXPECT_EQ(runTask(keychain.read(QStringLiteral("vimbozorli.zorli.openai")), &time, slow), std::nullopt);
}
