// A piece's row and fields by their definition, read the slow way from the
// table of phrases, for the tests and the fuzz target to hold read_fields to.
#pragma once

#include <string_view>

#include "bytes/tokenizer.h"
#include "usage_log/phrase_table.h"
#include "usage_log/scanner.h"

// What a piece's row and fields are by their definition, read the slow
// way: the first row of the table whose phrase occurs anywhere before the
// first NUL, and the fields as the tokenizer cuts the row's tokens from the
// start of the piece.
inline piece_fields fields_by_definition(std::string_view text)
{
    piece_fields f;
    f.line_ends = !text.empty() && text.back() == '\n';
    text = text.substr(0, text.find('\0'));
    f.row = row::none;
    for (int r = 0; r < row_count && f.row == row::none; r++)
        if (text.find(phrase_table[r].phrase) != std::string_view::npos)
            f.row = static_cast<::row>(r);
    if (f.row == row::none)
        return f;
    tokenizer t(text);
    const phrase_row &row = phrase_table[static_cast<int>(f.row)];
    for (size_t k = 0; k < row.steps; k++) {
        std::string_view token = t.next(*row.step[k].delims);
        if (row.step[k].into == field_slot::a)
            f.a = token;
        else if (row.step[k].into == field_slot::b)
            f.b = token;
        else if (row.step[k].into == field_slot::c)
            f.c = token;
    }
    return f;
}
