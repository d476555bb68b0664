/*
 * Feeds a stream_writer pieces of many sizes and checks that its sink, which appends to a string,
 * receives the same bytes in the same order.
 */
#include "bytes/stream_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(StreamWriter, WritesEveryByteInOrderWhateverTheSizes)
{
    // Pieces smaller than a block, a block exactly, and more than two.
    const size_t block = stream_writer::block;
    const size_t sizes[] = {0, 1, 89, block - 1, block, block + 1, 3 * block + 17};
    std::mt19937 rng(11);
    for (size_t size : sizes) {
        std::string given, written;
        std::shared_ptr<stream_writer> w =
            stream_writer::start([&written](std::string_view b) { written.append(b); });
        // start can give a null pointer, as when built without threads; the bytes then go straight
        // to written.
        auto write = [&](std::string_view b) {
            given.append(b);
            if (w)
                w->write(b);
            else
                written.append(b);
        };
        for (int i = 0; i < 5; i++) {
            std::string piece(size, '\0');
            for (char &c : piece)
                c = static_cast<char>(rng());
            write(piece);
            // Shifts later pieces: when size is block, the second starts at offset block + 2, not
            // on a boundary.
            write("\r\n");
        }
        if (w) {
            w->finish();
            // A second finish must write nothing again.
            w->finish();
        }
        EXPECT_EQ(written, given) << size;
    }
}

TEST(StreamWriter, WhatIsLeftIsWrittenWhenItGoes)
{
    // Outlives w, whose sink refers to it; no finish is called, so w's destruction must deliver
    // the rest.
    std::string written;
    {
        std::shared_ptr<stream_writer> w =
            stream_writer::start([&written](std::string_view b) { written.append(b); });
        if (!w)
            GTEST_SKIP() << "built without threads";
        w->write("a session that never filled a block");
    }
    EXPECT_EQ(written, "a session that never filled a block");
}
