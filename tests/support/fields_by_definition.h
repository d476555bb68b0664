// A piece's row and fields by their definition, read the slow way, for the
// tests and the fuzz target to hold read_fields to.
#pragma once

#include <string_view>

#include "bytes/tokenizer.h"
#include "usage_log/scanner.h"

// What a piece's row and fields are by their definition, read the slow
// way: the lowest row whose phrase occurs anywhere before the first NUL,
// and the fields as the tokenizer cuts them from the start of the piece.
inline piece_fields fields_by_definition(std::string_view text)
{
    static constexpr std::string_view phrases[] = {
        "Telix Usage Log Opened.", "Elapsed time online ", "Connected with :", "At phone #",
        "Settings", "Download using", "Upload using", "++ File :", "Chars per second", "Exiting",
        "Voice", "Hangup command selected.", "Telix Usage Log Closed",
    };
    piece_fields f;
    f.line_ends = !text.empty() && text.back() == '\n';
    text = text.substr(0, text.find('\0'));
    f.row = no_phrase_row;
    for (int r = 0; r < no_phrase_row && f.row == no_phrase_row; r++)
        if (text.find(phrases[r]) != std::string_view::npos)
            f.row = r;
    constexpr delim_set blanks(" \t\n");
    tokenizer t(text);
    auto skip = [&t, &blanks](int n) {
        for (int i = 0; i < n; i++)
            t.next(blanks);
    };
    switch (f.row) {
    case 1: skip(2); f.a = t.next(delim_set(" Elapsed time on line\n")); break;
    case 2:
        f.a = t.next(blanks);
        f.b = t.next(blanks);
        t.next(delim_set(":\t\n"));
        f.c = t.next(delim_set("\t\n"));
        break;
    case 3: skip(3); t.next(delim_set(":#\t\n")); f.a = t.next(delim_set(" :#\t\n")); break;
    case 4: skip(2); t.next(delim_set(" +:")); f.a = t.next(delim_set(" :\t\n")); break;
    case 5:
    case 6: skip(4); f.a = t.next(blanks); break;
    case 7: skip(2); t.next(delim_set(" ++:\t\n")); skip(1); f.a = t.next(blanks); break;
    case 8: skip(2); f.a = t.next(delim_set(" ++ Chars per second:")); break;
    case 9:
    case 11:
        // The date is kept too: a duration runs from date to date.
        f.b = t.next(blanks);
        f.a = t.next(blanks);
        break;
    default: break;
    }
    return f;
}
