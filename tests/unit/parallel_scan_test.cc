// The scan chunk by chunk, with or without worker threads and whatever the
// chunk size, writes the same files byte for byte as the plain scan piece by
// piece, on generated logs that put every kind of line, long lines, damaged
// bytes and sessions across the chunk boundaries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "frame/command_line.h"
#include "mylib.h"
#include "stats/stats.h"
#include "tariff/tariff_file.h"
#include "usage_log/connect.h"
#include "usage_log/parallel_scan.h"
#include "usage_log/scanner.h"
#include "usage_log/session.h"
#include "test_files.h"

namespace {

// A log of sessions of calls, with the lines around them that real logs
// have, and now and then a line that no real log has.
std::string generate(unsigned seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto two = [&](int n) {
        int v = pick(n);
        return std::string(v < 10 ? "0" : "") + std::to_string(v);
    };
    const char *names[] = {"Night Owl BBS", "Software Creations", "The\tWell",
                           "A name far longer than the listing's seventeen columns", "X"};
    const char *phones[] = {"555-0142", "1-800-555-0199", "44 171 555", "556-1234", "", "#",
                            "9-555-0100"};
    const char *ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r\r\n"};
    const char *end = ends[pick(5)]; // most logs keep one line end throughout
    std::string log;
    auto line = [&](const std::string &text) {
        std::string clock = two(24) + ":" + two(60) + (pick(30) == 0 ? "" : ":" + two(60));
        log += "94-05-" + two(28) + "  " + clock + "  " + text;
        log += pick(40) == 0 ? ends[pick(5)] : end;
    };
    int sessions = 1 + pick(12);
    for (int s = 0; s < sessions; s++) {
        line("Telix Usage Log Opened.");
        for (int calls = pick(5); calls > 0; calls--) {
            if (pick(4) == 0)
                line("Dialing directory entry " + std::to_string(pick(40)));
            line(std::string("Connected with : ") + names[pick(5)]);
            if (pick(6) != 0)
                line(std::string("++ At phone #  : ") + phones[pick(7)]);
            if (pick(6) != 0)
                line("++ Settings    : 14400,N,8,1");
            for (int files = pick(4); files > 0; files--) {
                if (pick(5) != 0)
                    line(std::string(pick(2) ? "Download" : "Upload") + " using Zmodem protocol.");
                if (pick(5) != 0)
                    line("++ File : C:\\DL\\FILE" + std::to_string(pick(1000)) + ".ZIP");
                line("++ Chars per second : " + std::to_string(pick(70000)));
            }
            switch (pick(6)) {
            case 0:
                line("Hangup command selected.");
                break;
            case 1:
                line("Elapsed time online " + two(3) + ":" + two(60) + ":" + two(60));
                break;
            case 2:
                line("Elapsed time online 00:00:00");
                break;
            case 3:
                line("Voice call answered.");
                break;
            default:
                break;
            }
        }
        switch (pick(8)) {
        case 0: // a line longer than a piece, with a phrase in its second piece
            line(std::string(static_cast<size_t>(60 + pick(120)), '=') + "Connected with : Late");
            break;
        case 1: // damaged bytes, NUL and ^Z among them
            for (int n = pick(300); n > 0; n--)
                log += static_cast<char>(rng());
            break;
        case 2: // a line that fills a piece to the byte, with its CR LF
            line(std::string(static_cast<size_t>(66 + pick(4)), '.'));
            break;
        default:
            break;
        }
        if (pick(3) != 0)
            line("Exiting Telix.");
        if (pick(8) != 0)
            line("Telix Usage Log Closed.");
    }
    if (pick(2) == 0) {
        // Transfers after the end of every connection, named by what came
        // before: the record at the end holds them.
        line("Exiting Telix.");
        line("++ Chars per second : 1200");
        line("Upload using Kermit protocol.");
        line("++ Chars per second : 900");
    }
    if (pick(4) == 0)
        log += std::string(static_cast<size_t>(pick(3000)), 'z'); // no line end at all
    return log;
}

struct outputs {
    int status;
    std::string listing, stats, kept, trash;
    std::string state; // the scanner's state at the end, files of transfers included
};

template <class T>
std::string transfers_text(const transfer_list<T> &list)
{
    std::string s;
    for (size_t i = 0; i < list.size(); i++)
        s += "[" + list[i].file + "|" + list[i].protocol + "|" + std::to_string(list[i].speed) + "]";
    return s;
}

std::string state_text()
{
    return con.bbs_name + "|" + con.bbs_phone + "|" + con.bbs_settings + "|" + con.date + "|" +
           con.time + "|" + con.online + "|" + con.hangup + "|" + con.exit + "|" +
           transfers_text(con.down) + transfers_text(con.up) + "|" + a_file + "|" + a_protocol +
           "|" + std::to_string(a_speed) + "|" + std::to_string(a_purger) + "|" +
           std::to_string(connect_to_interpret) + std::to_string(do_download) +
           std::to_string(do_upload) + "|" + sess1.lines;
}

class ParallelScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Where fsync costs nothing, when there is such a place.
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/korven-chunks-XXXXXX";
        dir_ = pattern;
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
        log_ = dir_ + "/TELIX.USE";
        tariff_ = dir_ + "/KORVEN.PAY";
        write_file(tariff_, "555- 08:00 18:00 1 0.30 1 0.10\n"
                            "555- 18:00 08:00 1 0.15 1 0.05\n"
                            "1- 00:00 23:59 3 0.90 1 0.25\n"
                            "44- 00:00 24:00 1 1.20 2 0.80\n");
    }

    void TearDown() override
    {
        for (const char *f : {"TELIX.USE", "KORVEN.PAY", "tlc", "stt", "use", "trs"})
            remove((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
        scan_chosen = scan_choice();
    }

    outputs run(scan_choice how, bool purge)
    {
        std::string tlc = dir_ + "/tlc", stt = dir_ + "/stt", use = dir_ + "/use",
                    trs = dir_ + "/trs";
        for (const std::string &f : {tlc, stt, use, trs})
            remove(f.c_str());
        forget_opened_files();
        scanner_reset();
        bbs.clear();
        free_sess(sess1);
        open_pay_file(tariff_.data());
        nusage = log_.data();
        ntelecom = tlc.data();
        nstat_file = stt.data();
        ntelixuse_new = use.data();
        ntelix_trash = trs.data();
        do_telecom = 1;
        do_statistics = 1;
        do_purge = purge ? 1 : 0;
        do_manual_purge = 0;
        scan_chosen = how;
        outputs o;
        o.status = use_usage_file(nusage);
        o.listing = read_file(tlc);
        o.stats = read_file(stt);
        o.kept = read_file(use);
        o.trash = read_file(trs);
        o.state = state_text();
        return o;
    }

    std::string dir_, log_, tariff_;
};

TEST_F(ParallelScan, EveryWayWritesTheSameFiles)
{
    const unsigned workers[] = {0, 1, 3};
    const size_t chunks[] = {180, 181, 277, 1024, 1 << 17};
    for (unsigned seed = 0; seed < 40; seed++) {
        write_file(log_, generate(seed));
        bool purge = seed % 2 == 0;
        outputs plain = run({scan_way::plain, 0, 0}, purge);
        ASSERT_EQ(plain.status, 0);
        for (unsigned w : workers) {
            for (size_t chunk : chunks) {
                outputs o = run({scan_way::chunked, w, chunk}, purge);
                std::string how = "seed " + std::to_string(seed) + ", " + std::to_string(w) +
                                  " workers, chunks of " + std::to_string(chunk);
                EXPECT_EQ(o.status, plain.status) << how;
                EXPECT_EQ(o.listing, plain.listing) << how;
                EXPECT_EQ(o.stats, plain.stats) << how;
                EXPECT_EQ(o.kept, plain.kept) << how;
                EXPECT_EQ(o.trash, plain.trash) << how;
                EXPECT_EQ(o.state, plain.state) << how;
                if (HasFailure())
                    return;
            }
        }
    }
}

// A line with no line end for longer than a chunk is cut between its pieces;
// a CR LF that ends a full piece at a chunk's edge stays with its piece.
TEST_F(ParallelScan, LongLinesAcrossChunks)
{
    std::string log = "94-05-01  10:00:00  Telix Usage Log Opened.\r\n";
    log += "94-05-01  10:01:00  Connected with : Board\r\n";
    log += std::string(1000, 'x') + "Exiting" + std::string(500, 'y') + "\r\n";
    log += std::string(88, 'c') + "\r\n" + std::string(89, 'd') + "\r\n" +
           std::string(87, 'e') + "\r\r\n";
    log += "94-05-01  10:09:00  ++ At phone #  : 555-0142\r\n";
    log += "94-05-01  10:10:00  Hangup command selected.\r\n";
    log += "94-05-01  10:11:00  Telix Usage Log Closed.\r\n";
    write_file(log_, log);
    outputs plain = run({scan_way::plain, 0, 0}, true);
    for (size_t chunk = 180; chunk < 400; chunk++) {
        outputs o = run({scan_way::chunked, 1, chunk}, true);
        ASSERT_EQ(o.listing, plain.listing) << chunk;
        ASSERT_EQ(o.kept, plain.kept) << chunk;
        ASSERT_EQ(o.trash, plain.trash) << chunk;
    }
}

} // namespace
