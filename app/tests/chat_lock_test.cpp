// The chat lock between two friends with keys, and the encryption settings card in the statuses the
// other tests do not reach, against the local backend.

#include "app/encryption/e2ee.h"
#include "app/encryption/views/chat_lock.h"
#include "app/encryption/views/encryption_settings_card.h"
#include "app/tests/e2ee_test_support.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/theme.h"
#include "zq_testing/run_task.h"
#include "zq_testing/screen_harness.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zq::e2ee_testing {
namespace {

Sheet *openSheet(QWidget *window)
{
    for (Sheet *sheet : window->findChildren<Sheet *>()) {
        if (!sheet->finished())
            return sheet;
    }
    return nullptr;
}

class ChatLockTest : public E2eeBackendTest {};

TEST_F(ChatLockTest, TheLockShowsOnlyOnceTheFriendHasKeysAndOpensTheSecurityCode)
{
    const TestUser ada = backend->createRegisteredUser(QStringLiteral("Ada"));
    const TestUser bo = backend->createRegisteredUser(QStringLiteral("Bo"));
    backend->makeFriends(ada, bo);
    auto a = device(ada, QStringLiteral("Ada's Mac"));
    auto b = device(bo, QStringLiteral("Bo's Mac"));

    // The settings card while the first start runs, and once it has made the recovery key.
    QWidget settings;
    settings.resize(520, 140);
    theme().apply(&settings);
    auto *card = new EncryptionSettingsCard(*a->e2ee, &settings);
    card->setGeometry(20, 20, 480, 100);
    settings.show();
    ScreenHarness cards(QStringLiteral("encryption"), QStringLiteral("settings_card"));
    auto starting = a->e2ee->start(a->relay, ada.id);
    ASSERT_EQ(a->e2ee->status(), E2eeStatus::starting);
    cards.shoot(&settings, QStringLiteral("starting"));
    runTask(std::move(starting));
    ASSERT_EQ(a->e2ee->status(), E2eeStatus::showRecoveryKey);
    cards.shoot(&settings, QStringLiteral("recovery_key"));
    start(*b);

    // In a chat header, at an offset: hidden until the friend's keys are known.
    QWidget header;
    header.resize(560, 420);
    theme().apply(&header);
    auto *lock = new ChatLock(a->e2ee.get(), bo.id, QStringLiteral("Bo <b>the</b> Bold"), &header);
    lock->move(300, 16);
    header.show();
    EXPECT_FALSE(lock->isVisible());
    runTask(a->relay->send("wave", QStringLiteral("11111111-2222-4333-8444-555555555555"), bo.id, "hello", "friendly"));
    ASSERT_TRUE(a->e2ee->isEncryptedWith(bo.id));
    EXPECT_TRUE(lock->isVisible());

    QTest::mouseClick(lock, Qt::LeftButton);
    Sheet *sheet = openSheet(&header);
    ASSERT_NE(sheet, nullptr);
    QLabel *code = nullptr;
    for (QLabel *label : sheet->findChildren<QLabel *>()) {
        if (label->accessibleName() == QStringLiteral("Security code"))
            code = label;
    }
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), *b->e2ee->safetyCodeWith(ada.id));
    ScreenHarness(QStringLiteral("encryption"), QStringLiteral("chat_lock")).shoot(&header, QStringLiteral("dialog"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->finished());
}

} // namespace
} // namespace zq::e2ee_testing
