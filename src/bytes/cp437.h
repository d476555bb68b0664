// The log's bytes are code page 437, the DOS code page Telix wrote in; the
// CSV and the JSON are UTF-8. Converting the one into the other, and
// telling whether bytes already are UTF-8.
#pragma once

#include <string>
#include <string_view>

// Appends bytes to out as UTF-8: bytes below 0x80 as they are, every other
// byte as its code page 437 character.
void append_cp437_as_utf8(std::string &out, std::string_view bytes);

// Writes the character of the byte b (0x80 or more) as UTF-8 at out, at
// most cp437_utf8_most bytes, and returns where it ends.
constexpr size_t cp437_utf8_most = 3;
char *put_cp437_char(char *out, unsigned char b);

// True when bytes are valid UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view bytes);

// The characters of UTF-8 text: its bytes but those that go on a character.
size_t utf8_characters(std::string_view utf8);
