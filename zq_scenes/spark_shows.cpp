/*
 * Keeps spark shows in arrival order and signals each change to the queue.
 */
#include "zq_scenes/spark_shows.h"

namespace zq {

void SparkShows::enqueue(const SparkShow &show)
{
    _shows.append(show);
    emit changed();
}

void SparkShows::finishShow()
{
    if (_shows.isEmpty())
        return;
    _shows.removeFirst();
    emit changed();
}

} // namespace zq
