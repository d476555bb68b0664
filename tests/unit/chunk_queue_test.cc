// The line of chunks a scan on several threads reads into: the chunks it
// needs are made at once, the others only when none is free, never more
// than its slots, and a chunk handed back is the one taken next.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "usage_log/recording.h"

TEST(ChunkQueue, MakesTheRestOnlyWhenNoneIsFree)
{
    chunk_queue line(3, 16, 1);
    std::unique_ptr<chunk> first = line.take(false);
    ASSERT_NE(first, nullptr);
    line.give_back(std::move(first));
    // The one made at once, handed back, is taken again, and no other made.
    chunk *again = nullptr;
    {
        std::unique_ptr<chunk> c = line.take(false);
        ASSERT_NE(c, nullptr);
        again = c.get();
        line.give_back(std::move(c));
    }
    std::vector<std::unique_ptr<chunk>> held;
    for (int k = 0; k < 3; k++) {
        held.push_back(line.take(false));
        ASSERT_NE(held.back(), nullptr) << k;
    }
    EXPECT_EQ(held[0].get(), again);
    EXPECT_EQ(line.take(false), nullptr); // three slots, all taken
    chunk *back = held[1].get();
    line.give_back(std::move(held[1]));
    EXPECT_EQ(line.take(false).get(), back);
}

TEST(ChunkQueue, AtOnceIsAtLeastOneAndAtMostTheSlots)
{
    chunk_queue none(2, 16, 0);
    EXPECT_NE(none.take(false), nullptr);
    chunk_queue all(2, 16, 5);
    std::unique_ptr<chunk> a = all.take(false), b = all.take(false);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(all.take(false), nullptr);
}
