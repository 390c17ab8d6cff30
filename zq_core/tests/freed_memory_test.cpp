#include "zq_core/freed_memory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zq {
namespace {

// Resident anonymous memory of this process, in kilobytes.
long residentAnonymousKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Many small blocks freed below one that stays: the allocator keeps their pages (the heap cannot
// shrink past the block still held) until it is asked to give them back.
TEST(FreedMemory, PagesOfFreedBlocksGoBackToTheSystem)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only the GNU C library keeps freed pages this way";
#endif
    constexpr int blocks = 16 * 1024;
    constexpr size_t size = 2048; // below the size the allocator maps on its own
    std::vector<char *> held;
    held.reserve(blocks);
    for (int i = 0; i < blocks; ++i) {
        auto *block = static_cast<char *>(std::malloc(size));
        std::memset(block, 1, size);
        held.push_back(block);
    }
    auto *last = static_cast<char *>(std::malloc(size));
    std::memset(last, 1, size);
    for (char *block : held)
        std::free(block);
    const long kept = residentAnonymousKb();
    ASSERT_GT(kept, 0);

    returnFreedMemory();

    // 32 MB were freed; most of their pages leave the process.
    EXPECT_LT(residentAnonymousKb(), kept - 24 * 1024);
    std::free(last);
}

} // namespace
} // namespace zq
