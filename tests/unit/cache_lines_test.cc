// Taking bytes out of the caches: they stay as they are, at every place in
// a line and up to the very end of the memory they are in.
#include "bytes/cache_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

TEST(CacheLines, TheBytesStayAsTheyAre)
{
    std::vector<unsigned char> bytes(300);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 7);
    const std::vector<unsigned char> before = bytes;
    for (size_t from : {0u, 1u, 63u, 64u, 65u})
        for (size_t size : {0u, 1u, 63u, 64u, 129u, 200u})
            out_of_caches(bytes.data() + from, size);
    EXPECT_EQ(bytes, before);
}

#if !defined(_WIN32)
TEST(CacheLines, NothingPastTheEndIsTouched)
{
    // The bytes end where the memory does: the page after them is not to
    // be touched at all.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char *>(map) + page, page, PROT_NONE), 0);
    char *end = static_cast<char *>(map) + page;
    std::memset(map, 'k', page);
    for (size_t size : {0u, 1u, 7u, 64u, 100u})
        out_of_caches(end - size, size);
    out_of_caches(end + 5, 0); // in the page not to be touched, but holding nothing
    EXPECT_EQ(end[-1], 'k');
    EXPECT_EQ(static_cast<char *>(map)[0], 'k');
    munmap(map, 2 * page);
}
#endif
