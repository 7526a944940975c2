// Freed memory given back: what a large step frees in small pieces leaves
// the host's resident memory, and a heap with little freed is left alone.

#include "platform/memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Under the address sanitizer its own allocator stands in for glibc's, and
// there is nothing of glibc's to give back.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(ReleaseFreedMemory, SmallPiecesFreedBelowALiveOneGoBack) {
    NPlatform::releaseFreedMemory(0);
    const long before = residentKiB();
    // 64 MiB in the pieces a symbol list is made of, each written, then one
    // piece allocated above them kept: the allocator cannot shrink the heap
    // from its top and keeps the rest as free chunks.
    std::vector<std::unique_ptr<char[]>> pieces;
    for (int i = 0; i < 64 * 1024 * 4; ++i) {
        pieces.emplace_back(new char[240]);
        pieces.back()[0] = static_cast<char>(i);
        for (int k = 0; k < 240; k += 64)
            pieces.back()[k] = 1;
    }
    std::unique_ptr<char[]> kept(new char[240]);
    kept[0] = 1;
    pieces.clear();
    pieces.shrink_to_fit();
    const long freed = residentKiB();
    ASSERT_GT(freed - before, 32 * 1024);

    EXPECT_FALSE(NPlatform::releaseFreedMemory(std::size_t(1) << 40));
    EXPECT_GT(residentKiB() - before, 32 * 1024);
    EXPECT_TRUE(NPlatform::releaseFreedMemory());
    EXPECT_LT(residentKiB() - before, 8 * 1024);
}
#endif

}  // namespace
