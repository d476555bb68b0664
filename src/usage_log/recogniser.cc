// The recogniser's steps, for a caller outside the scan's own loop.
#include "usage_log/recogniser.h"

using namespace recognition;

row key_phrase_row(std::string_view text)
{
    stamp_form form;
    entry_place entry;
    return recognise(text, form, entry);
}

piece_fields read_fields(std::string_view text)
{
    return read_fields_in(text, text.data() + text.size());
}

piece_fields read_piece(char *start, size_t avail, piece_cut &cut)
{
    return read_piece_here(start, avail, cut);
}
