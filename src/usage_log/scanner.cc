// The usage log scanner: one pass, one piece at a time.
#include "usage_log/scanner.h"

#include <cstring>

#include "clock/clock.h"
#include "frame/command_line.h"
#include "frame/piece_reader.h"
#include "frame/tokenizer.h"
#include "stats/stats.h"
#include "usage_log/completion.h"
#include "usage_log/connect.h"
#include "usage_log/session.h"

int connect_to_interpret = 1;
int a_purger = 1;
std::string a_protocol;
std::string a_file;
int a_speed = 0;

std::unique_ptr<out_stream> telecom;
std::unique_ptr<out_stream> telixuse_new;
std::unique_ptr<out_stream> telix_trash;
std::unique_ptr<out_stream> stat_file;

namespace {

enum row {
    log_opened,
    elapsed,
    connected,
    at_phone,
    settings,
    download_using,
    upload_using,
    file_name,
    chars_per_second,
    exiting,
    voice,
    hangup,
    log_closed,
    no_row,
};

// The key phrases, in the order they are tried: the first that occurs
// anywhere in a piece decides what the piece is.
constexpr std::string_view phrases[] = {
    "Telix Usage Log Opened.",
    "Elapsed time online ",
    "Connected with :",
    "At phone #",
    "Settings",
    "Download using",
    "Upload using",
    "++ File :",
    "Chars per second",
    "Exiting",
    "Voice",
    "Hangup command selected.",
    "Telix Usage Log Closed",
};

// For each byte, the rows whose phrase begins with it (at most two do), so
// that one pass over a piece finds every phrase it holds.
struct phrase_starts {
    int8_t rows[256][2];
    constexpr phrase_starts() : rows()
    {
        for (auto &r : rows)
            r[0] = r[1] = no_row;
        for (int r = 0; r < no_row; r++) {
            auto c = static_cast<unsigned char>(phrases[r][0]);
            rows[c][rows[c][0] == no_row ? 0 : 1] = static_cast<int8_t>(r);
        }
    }
};
constexpr phrase_starts starts;

// The first row of the table whose phrase occurs anywhere in text: the
// lowest row among all the phrases found in one pass.
row recognise(std::string_view text)
{
    int best = no_row;
    const char *p = text.data(), *end = p + text.size();
    for (; p < end; p++) {
        const int8_t *rows = starts.rows[static_cast<unsigned char>(*p)];
        for (int i = 0; i < 2 && rows[i] < best; i++) {
            std::string_view phrase = phrases[rows[i]];
            if (static_cast<size_t>(end - p) >= phrase.size() &&
                memcmp(p, phrase.data(), phrase.size()) == 0) {
                best = rows[i];
                break;
            }
        }
        if (best == 0)
            break;
    }
    return static_cast<row>(best);
}

// The fifth word of a "Download using" or "Upload using" line.
std::string_view protocol_of(std::string_view text)
{
    tokenizer t(text);
    std::string_view token;
    for (int i = 0; i < 5; i++)
        token = t.next(" \t\n");
    return token;
}

void on_elapsed(std::string_view text)
{
    tokenizer t(text);
    t.next(" \t\n");
    t.next(" \t\n");
    std::string_view time = t.next(" Elapsed time on line\n");
    if (time.size() >= 8 && strncasecmp(time.data(), "00:00:00", 8) == 0)
        return;
    con.online.assign(time);
    interpret_one_connect();
    connect_init();
    connect_to_interpret = 1;
    a_purger = 0;
}

void on_connected(std::string_view text)
{
    // A new connection ends the one still open: its hang-up time and its
    // transfers are its own, not the new one's.
    if (connect_to_interpret == 0) {
        interpret_one_connect();
        connect_init();
    }
    connect_to_interpret = 0;
    tokenizer t(text);
    store_field(con.date, t.next(" \t\n"), clock_size);
    store_field(con.time, t.next(" \t\n"), clock_size);
    t.next(":\t\n");
    store_field(con.bbs_name, t.next("\t\n"), bbs_name_size);
    a_purger = 0;
}

void on_at_phone(std::string_view text)
{
    tokenizer t(text);
    t.next(" \t\n");
    t.next(" \t\n");
    t.next(" \t\n");
    t.next(":#\t\n");
    store_field(con.bbs_phone, t.next(" :#\t\n"), bbs_phone_size);
    a_purger = 0;
}

void on_settings(std::string_view text)
{
    tokenizer t(text);
    t.next(" \t\n");
    t.next(" \t\n");
    t.next(" +:");
    store_field(con.bbs_settings, t.next(" :\t\n"), bbs_settings_size);
    a_purger = 0;
}

void on_file_name(std::string_view text)
{
    tokenizer t(text);
    t.next(" \t\n");
    t.next(" \t\n");
    t.next(" ++:\t\n");
    t.next(" \t\n");
    a_file.assign(t.next(" \t\n"));
}

void on_chars_per_second(std::string_view text)
{
    tokenizer t(text);
    t.next(" \t\n");
    t.next(" \t\n");
    a_speed = static_cast<int16_t>(leading_number(t.next(" ++ Chars per second:")));
    if (do_upload)
        add_upload(con.up, a_file, a_protocol, a_speed);
    else
        add_download(con.down, a_file, a_protocol, a_speed);
}

// The clock text of a line: its second word.
void store_clock(std::string &field, std::string_view text)
{
    tokenizer t(text);
    t.next(" \t\n");
    store_field(field, t.next(" \t\n"), clock_size);
}

// Closes one output, turning a failed write into a failed run.
void finish_output(std::unique_ptr<out_stream> &s, int &failed)
{
    if (close_out(s) != 0)
        failed = 1;
}

} // namespace

int key_phrase_row(std::string_view text)
{
    return recognise(text);
}

void scan_piece(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    switch (recognise(text)) {
    case log_opened:
        break;
    case elapsed:
        on_elapsed(text);
        break;
    case connected:
        on_connected(text);
        break;
    case at_phone:
        on_at_phone(text);
        break;
    case settings:
        on_settings(text);
        break;
    case download_using:
        a_protocol.assign(protocol_of(text));
        do_download = 1;
        do_upload = 0;
        break;
    case upload_using:
        a_protocol.assign(protocol_of(text));
        do_download = 0;
        do_upload = 1;
        break;
    case file_name:
        on_file_name(text);
        break;
    case chars_per_second:
        on_chars_per_second(text);
        break;
    case exiting:
        store_clock(con.exit, text);
        interpret_one_connect();
        connect_init();
        break;
    case voice:
        a_purger = 0;
        break;
    case hangup:
        store_clock(con.hangup, text);
        break;
    case log_closed:
        interpret_session();
        initialize_session();
        break;
    case no_row:
        break;
    }
}

void scanner_reset()
{
    connect_to_interpret = 1;
    a_purger = 1;
    a_protocol.clear();
    a_file.clear();
    a_speed = 0;
    connect_init();
    con.price = 0;
}

int scan_usage_log(piece_reader &reader)
{
    piece p;
    while (reader.next(p)) {
        // With the purge off nothing reads the session buffer: it stays empty.
        if (do_purge && add_sess(sess1, p.raw) != 0) {
            report("\nError 11 : Not enough memory in allocating line in sess1");
            report("\n           Data might be truncated");
        }
        scan_piece(p.text);
    }
    if (stat_file)
        disp_bbs(stat_file.get());
    return reader.failed() ? 1 : 0;
}

int use_usage_file(const char *inifile)
{
    FILE *usage = my_open_file(inifile, "TELIX.USE");
    if (usage == nullptr)
        return 1;
    const char *usage_name = inifile;
    piece_reader reader(usage);
    crlf_out = reader.first_line_crlf();

    int failed = 0;
    if (do_telecom) {
        telecom = my_openw_file(ntelecom, "KORVEN.TLC");
        if (telecom)
            write_listing_heading(telecom.get());
        else
            failed = 1;
    }
    if (do_purge || do_manual_purge) {
        telixuse_new = my_openw_file(ntelixuse_new, "KORVEN.USE");
        telix_trash = my_openw_file(ntelix_trash, "KORVEN.TRS");
        if (!telixuse_new || !telix_trash)
            failed = 1;
    }
    if (do_statistics) {
        stat_file = my_openw_file(nstat_file, "KORVEN.STT");
        if (!stat_file)
            failed = 1;
    }

    if (scan_usage_log(reader) != 0) {
        report("\nCannot read %s", usage_name != nullptr ? usage_name : "TELIX.USE");
        failed = 1;
    }
    fclose(usage);
    finish_output(telixuse_new, failed);
    finish_output(telix_trash, failed);
    finish_output(telecom, failed);
    finish_output(stat_file, failed);
    if (commit_outputs(!failed) != 0)
        failed = 1;
    return failed ? 2 : 0;
}
