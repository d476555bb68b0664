// Making a file durable on a thread of its own while it is written: the
// bytes are all there, and a failure of the system's push is not lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "bytes/background_sync.h"

TEST(BackgroundSync, AFileWrittenWhileItIsMadeDurableKeepsEveryByte)
{
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    background_sync sync(fp);
    std::string block(1 << 16, 'x');
    size_t written = 0;
    for (int i = 0; i < 64; i++) {
        block[0] = static_cast<char>('a' + i % 26);
        ASSERT_EQ(fwrite(block.data(), 1, block.size(), fp), block.size());
        written += block.size();
        fflush(fp);
        sync.request();
    }
    EXPECT_TRUE(sync.finish());
    EXPECT_FALSE(sync.request()); // nothing is asked once it has finished
    ASSERT_EQ(fseek(fp, 0, SEEK_END), 0);
    EXPECT_EQ(static_cast<size_t>(ftell(fp)), written);
    fclose(fp);
}

#if !defined(_WIN32) && defined(KORVEN_THREADS)
TEST(BackgroundSync, APushThatFailsIsReportedAtTheFinish)
{
    // A pipe cannot be pushed to a disk: the system refuses.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE *fp = fdopen(ends[1], "wb");
    ASSERT_NE(fp, nullptr);
    background_sync sync(fp);
    ASSERT_TRUE(sync.request());
    EXPECT_FALSE(sync.finish());
    fclose(fp);
    close(ends[0]);
}
#endif
