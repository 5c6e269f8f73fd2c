// UTF-8, the one reading and writing of it: the terminal's text, plixconf's
// text form and the messages that quote outside input all go through here.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Appends the code point in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// The code point of the well-formed UTF-8 sequence at text[i], and i moved
// past it; nullopt (i unchanged) for a malformed or cut-off sequence, an
// overlong form, a surrogate or a value beyond U+10FFFF.
std::optional<char32_t> NextUtf8(std::string_view text, size_t& i);

// Columns the UTF-8 text takes, one per code point.
size_t Utf8Columns(std::string_view text);
