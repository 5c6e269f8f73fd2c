/*
 * Turns text into a quotable form piece by piece, each piece an escape or one character as given,
 * and stops before the piece that would pass the limit.
 */
#include "os/safe_text.h"

#include <cstdint>
#include <cstdio>

#include "pc/utf8.h"

namespace {

std::string Hex(const char* format, unsigned value) {
    char out[8];
    std::snprintf(out, sizeof out, format, value);
    return out;
}

}  // namespace

std::string SafeForMessage(std::string_view text, size_t maxChars) {
    std::string out;
    size_t chars = 0;
    for (size_t i = 0; i < text.size();) {
        if (chars == maxChars) return out + "...";
        const auto b = static_cast<uint8_t>(text[i]);
        std::string piece;
        size_t length = 1;
        if (b == '\t') piece = "\\t";
        else if (b == '\n') piece = "\\n";
        else if (b == '\r') piece = "\\r";
        else if (b < 0x20 || b == 0x7F) piece = Hex("\\x%02x", b);
        else if (b < 0x80) piece = text.substr(i, 1);
        else if (size_t next = i; const auto cp = NextUtf8(text, next)) {
            length = next - i;
            piece = *cp < 0xA0 ? Hex("\\u%04x", static_cast<unsigned>(*cp)) : text.substr(i, length);
        } else {
            length = 1;
            piece = Hex("\\x%02x", b);
        }
        // An escape counts as the characters it shows; a glyph as one.
        const size_t shown = piece.size() > 1 && piece[0] == '\\' ? piece.size() : 1;
        // An escape is never split: with 78 of 80 characters used, "\x1b" needs 4, so the text
        // ends there with "...", which is not counted in the limit.
        if (chars + shown > maxChars) return out + "...";
        out += piece;
        chars += shown;
        i += length;
    }
    return out;
}
