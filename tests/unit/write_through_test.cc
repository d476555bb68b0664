#include "bytes/file_identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// A large write past a stream's buffer keeps every byte in order with the
// small ones around it, on a stream with a descriptor (a file) and on one
// without (in memory).
TEST(WriteThrough, KeepsTheOrderOnAFileAndInMemory)
{
    std::string small = "head\r\n", large(200000, 'x'), tail = "tail\n";
    for (size_t i = 0; i < large.size(); i++)
        large[i] = static_cast<char>('a' + i % 26);
    const std::string want = small + large + tail + large;
    for (bool in_memory : {false, true}) {
        char *data = nullptr;
        size_t size = 0;
        FILE *fp = in_memory ? open_memstream(&data, &size) : tmpfile();
        ASSERT_NE(fp, nullptr);
        fwrite(small.data(), 1, small.size(), fp);
        EXPECT_TRUE(write_through(fp, large));
        fwrite(tail.data(), 1, tail.size(), fp);
        EXPECT_TRUE(write_through(fp, large));
        ASSERT_EQ(fflush(fp), 0);
        std::string got;
        if (in_memory) {
            got.assign(data, size);
        } else {
            rewind(fp);
            char block[65536];
            size_t n;
            while ((n = fread(block, 1, sizeof block, fp)) > 0)
                got.append(block, n);
        }
        fclose(fp);
        free(data);
        EXPECT_EQ(got, want) << (in_memory ? "in memory" : "a file");
    }
}
