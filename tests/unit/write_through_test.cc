#include "bytes/file_identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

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

// Room set aside ahead of a file's end changes none of its bytes nor its
// size, and is given back once the file is written: it holds no more disk
// than its bytes ask.
TEST(WriteThrough, RoomSetAsideIsGivenBack)
{
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    const std::string block(100000, 'k');
    const bool aside = set_room_aside(fp, 0, 4 << 20);
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(write_through(fp, block));
    ASSERT_EQ(fflush(fp), 0);
    struct stat st;
    ASSERT_EQ(fstat(fileno(fp), &st), 0);
    EXPECT_EQ(st.st_size, 1000000);
    if (aside) { // where the system can set room aside at all
        EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{4} << 20);
    }
    give_back_room(fp);
    ASSERT_EQ(fstat(fileno(fp), &st), 0);
    EXPECT_EQ(st.st_size, 1000000);
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{1000000} + (256 << 10));
    rewind(fp);
    std::string got(2000000, '\0');
    got.resize(fread(got.data(), 1, got.size(), fp));
    fclose(fp);
    EXPECT_EQ(got, std::string(1000000, 'k'));
}
