/*
 * Covers two stores: settings in a file, which must outlive the object that wrote them, and an
 * in-memory secure store whose calls are tasks, driven to their end by runTask.
 */
#include "zq_core/prefs.h"
#include "zq_core/secure_store.h"
#include "zq_testing/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zq;

TEST(Prefs, SettingsFileKeepsFlatDottedKeysAcrossInstances)
{
    // Declared before the prefs objects, so the directory is removed only after they are
    // destroyed.
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        // The inner scope destroys the writer first, so the second instance has to find the values
        // through the path.
        SettingsPrefs prefs(path);
        prefs.setValue("zq.installId", "abc");
        prefs.setValue("zq.lastMoment.a/b", 12.5);
        prefs.setValue("zq.introSeen", true);
    }
    SettingsPrefs prefs(path);
    EXPECT_EQ(prefs.string("zq.installId"), "abc");
    EXPECT_DOUBLE_EQ(prefs.value("zq.lastMoment.a/b").toDouble(), 12.5);
    EXPECT_TRUE(prefs.boolean("zq.introSeen"));
    EXPECT_TRUE(prefs.keys().contains("zq.lastMoment.a/b"));
    prefs.remove("zq.installId");
    EXPECT_FALSE(prefs.contains("zq.installId"));
    EXPECT_EQ(prefs.string("zq.installId", "none"), "none");
}


TEST(SecureStore, MemoryStoreReadsWritesRemovesAndFailsOnDemand)
{
    MemorySecureStore store;
    zq::testing::runTask(store.write("k", "v"));
    EXPECT_EQ(zq::testing::runTask(store.read("k")), std::optional<QString>("v"));
    zq::testing::runTask(store.remove("k"));
    zq::testing::runTask(store.remove("k")); // missing item is fine
    EXPECT_EQ(zq::testing::runTask(store.read("k")), std::nullopt);
    // Arms one failure: the next read throws, and the one after answers normally again.
    store.failNext();
    EXPECT_THROW(zq::testing::runTask(store.read("k")), SecureStoreError);
    EXPECT_EQ(zq::testing::runTask(store.read("k")), std::nullopt);
}
