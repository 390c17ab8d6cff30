/*
 * Finishing a show removes the head of the queue and signals the change once; on an empty queue it
 * does nothing.
 */
#include "zq_scenes/spark_shows.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zq;

namespace {

Spark spark(const QString &id)
{
    Spark s;
    s.id = id;
    return s;
}

} // namespace

TEST(SparkShowsStandIn, FinishShowDropsTheHeadAndNotifies)
{
    SparkShows shows;
    QSignalSpy changed(&shows, &SparkShows::changed);
    shows.finishShow();
    EXPECT_EQ(changed.count(), 0);
    shows.enqueue({.key = "1", .spark = spark("lanterns")});
    shows.enqueue({.key = "2", .spark = spark("unknown")});
    // Forgets signals from the setup, so later counts belong to finishShow.
    changed.clear();
    shows.finishShow();
    ASSERT_EQ(shows.shows().size(), 1);
    EXPECT_EQ(shows.shows().first().key, QStringLiteral("2"));
    EXPECT_EQ(changed.count(), 1);
    shows.finishShow();
    // The queue is already empty here, so the count stays at 2.
    shows.finishShow();
    EXPECT_TRUE(shows.shows().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}
