// Writes a large, realistic usage log of a given size and a tariff of a few
// dozen lines, always the same for the same arguments: sessions of a few to
// a few dozen lines, most with one or more connections and transfers, some
// with only dialling, DOS line ends throughout.
//
//   gen_log MEGABYTES LOG TARIFF [--years N] [--systems N] [--unpriced PERCENT]
//
// With --years the calls are spread over that many years from 1990 (else
// over February 1994); with --systems they go to that many systems (else
// fifteen); with --unpriced that share of them dials a number no line of
// the tariff prices. Without the options the log is the same as ever.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

// The generator's whole state, shared by the log and the tariff. It must not start at zero: shifts
// and XORs of zero give zero, and each draw would then be the same. Each draw moves it on, so
// adding, removing or moving one pick changes all that is written afterwards.
uint64_t state = 0x9e3779b97f4a7c15ULL;

uint32_t next_random()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The lowest 16 bits are dropped, and the next 32 are the draw.
    return static_cast<uint32_t>(state >> 16);
}

// Gives 0 to n - 1. n must be above zero, since it is the divisor.
int pick(int n)
{
    return static_cast<int>(next_random() % static_cast<uint32_t>(n));
}

// The sizes of these four tables (15, 6, 4 and 8) are repeated as numbers in the pick calls of
// write_session. A table that shrinks without its number would be read past its end.
const char *const boards[] = {
    "Night Owl BBS", "The Pirate's Cove", "Midnight Express", "Channel 1", "Software Creations",
    "Exec-PC", "The Well", "Rusty n Edie's", "Event Horizon", "The Lightning Bolt",
    "Aquila BBS", "Black Ice", "Nitro Express", "PC-Ohio", "Blue Moon Board",
};
const char *const prefixes[] = {"555-", "556-", "1-800-", "1-212-", "1-617-", "44-171-"};
const char *const protocols[] = {"Zmodem", "Ymodem-G", "Xmodem-1K", "Kermit"};
const char *const files[] = {"NEWS1102.ZIP", "PKZ204G.EXE", "TLX322.ZIP", "NODELIST.A09",
                             "QWKREP.REP", "GAMES.ARJ", "DOOM19S.ZIP", "FILES.LST"};

struct options {
    int years = 0, systems = 0, unpriced = 0;
    long long want = 0;
};
options opts;

struct log_writer {
    FILE *f;
    // Counts the line ends too; main compares it with the size asked for.
    long long bytes = 0;
    int day = 1, seconds = 8 * 3600;

    void line(const std::string &text)
    {
        seconds += 1 + pick(240);
        if (seconds >= 24 * 3600) {
            seconds -= 24 * 3600;
            day = day % 28 + 1;
        }
        char stamp[32];
        if (opts.years > 0) {
            // The day as far into the years as the log is into its size.
            using namespace std::chrono;
            auto first = sys_days(year(1990) / January / 1);
            auto span = static_cast<long long>(opts.years) * 365;
            auto at = first + days(static_cast<int>(span * bytes / (opts.want > 0 ? opts.want : 1)));
            year_month_day d(at);
            snprintf(stamp, sizeof stamp, "%02d-%02u-%02u  %02d:%02d:%02d  ",
                     static_cast<int>(d.year()) % 100, static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()), seconds / 3600, seconds / 60 % 60,
                     seconds % 60);
        } else {
            snprintf(stamp, sizeof stamp, "94-02-%02d  %02d:%02d:%02d  ", day, seconds / 3600,
                     seconds / 60 % 60, seconds % 60);
        }
        std::string all = stamp + text + "\r\n";
        fwrite(all.data(), 1, all.size(), f);
        bytes += static_cast<long long>(all.size());
    }
};

void write_session(log_writer &w)
{
    w.line("Telix Usage Log Opened.");
    int connections = pick(10) < 2 ? 0 : 1 + pick(3);
    if (connections == 0) {
        w.line("Dialing directory entry " + std::to_string(1 + pick(40)));
        w.line("No connection after " + std::to_string(1 + pick(9)) + " tries.");
    }
    for (int c = 0; c < connections; c++) {
        if (opts.systems > 0)
            w.line("Connected with : System " + std::to_string(1 + pick(opts.systems)));
        else
            w.line(std::string("Connected with : ") + boards[pick(15)]);
        if (opts.unpriced > 0 && pick(100) < opts.unpriced)
            w.line("++ At phone #  : 777-" + std::to_string(1000 + pick(9000)));
        else
            w.line(std::string("++ At phone #  : ") + prefixes[pick(6)] +
                   std::to_string(1000 + pick(9000)));
        w.line("++ Settings    : " + std::to_string(pick(2) ? 14400 : 2400) + ",N,8,1");
        for (int t = pick(5); t > 0; t--) {
            bool up = pick(4) == 0;
            w.line(std::string(up ? "Upload" : "Download") + " using " + protocols[pick(4)] +
                   " protocol.");
            w.line(std::string("++ File : C:\\") + (up ? "UP\\" : "DL\\") + files[pick(8)]);
            w.line("++ Chars per second : " + std::to_string(200 + pick(1500)));
        }
        if (pick(3) == 0) {
            char elapsed[32];
            snprintf(elapsed, sizeof elapsed, "Elapsed time online %02d:%02d:%02d", pick(2),
                     pick(60), pick(60));
            w.line(elapsed);
        } else {
            w.line("Hangup command selected.");
        }
    }
    if (pick(20) == 0)
        w.line("Voice call answered by the modem.");
    w.line("Exiting Telix.");
    w.line("Telix Usage Log Closed.");
}

void write_tariff(FILE *f)
{
    fputs("// Tariff of the benchmark\r\n", f);
    fputs("Prefix  Band          First   Price a   Step     Price a\r\n", f);
    fputs("                      minutes minute    minutes  step\r\n", f);
    fputs("----------------------------------------------------------\r\n", f);
    const char *const bands[] = {"08:00-12:00", "12:00-18:00", "18:00-23:00", "23:00-08:00"};
    // Eight prefixes by four bands give 32 lines. The last band runs over midnight, so the four
    // cover the whole day. No number in the log starts with 557-, 558-, 33- or 49-.
    for (const char *prefix : {"557-", "558-", "1-", "44-", "555-", "556-", "33-", "49-"})
        for (const char *band : bands)
            fprintf(f, "%-7s %-13s %d       %.2f      %d        %.2f\r\n", prefix, band,
                    1 + pick(3), 0.1 + pick(90) / 100.0, 1 + pick(2), 0.05 + pick(50) / 100.0);
}

} // namespace

int main(int argc, char **argv)
{
    auto usage = [] {
        fprintf(stderr, "usage: gen_log MEGABYTES LOG TARIFF [--years N] [--systems N] "
                        "[--unpriced PERCENT]\n");
        return 2;
    };
    if (argc < 4 || argc % 2 != 0)
        return usage();
    for (int i = 4; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        int value = atoi(argv[i + 1]);
        if (option == "--years")
            opts.years = value;
        else if (option == "--systems")
            opts.systems = value;
        else if (option == "--unpriced")
            opts.unpriced = value;
        else
            return usage();
    }
    long long want = atoll(argv[1]) * 1000 * 1000;
    opts.want = want;
    log_writer w{fopen(argv[2], "wb")};
    FILE *tariff = fopen(argv[3], "wb");
    if (w.f == nullptr || tariff == nullptr) {
        fprintf(stderr, "gen_log: cannot create the files\n");
        return 1;
    }
    while (w.bytes < want)
        write_session(w);
    write_tariff(tariff);
    return fclose(w.f) != 0 || fclose(tariff) != 0;
}
