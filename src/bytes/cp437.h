// The log's bytes are code page 437, the DOS code page Telix wrote in; the
// CSV and the JSON are UTF-8. Converting the one into the other, and
// telling whether bytes already are UTF-8.
#pragma once

#include <string>
#include <string_view>

// Appends bytes to out as UTF-8: bytes below 0x80 as they are, every other
// byte as its code page 437 character.
void append_cp437_as_utf8(std::string &out, std::string_view bytes);

// True when bytes are valid UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view bytes);
