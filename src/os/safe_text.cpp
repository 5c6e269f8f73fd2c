#include "os/safe_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at text[i], 0 if none starts there.
size_t Utf8Length(std::string_view text, size_t i, uint32_t& code) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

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
        uint32_t code = 0;
        size_t length = 1;
        if (b == '\t') piece = "\\t";
        else if (b == '\n') piece = "\\n";
        else if (b == '\r') piece = "\\r";
        else if (b < 0x20 || b == 0x7F) piece = Hex("\\x%02x", b);
        else if (b < 0x80) piece = text.substr(i, 1);
        else if ((length = Utf8Length(text, i, code)) == 0) {
            length = 1;
            piece = Hex("\\x%02x", b);
        } else if (code < 0xA0) piece = Hex("\\u%04x", code);
        else piece = text.substr(i, length);
        // An escape counts as the characters it shows; a glyph as one.
        const size_t shown = piece.size() > 1 && piece[0] == '\\' ? piece.size() : 1;
        if (chars + shown > maxChars) return out + "...";
        out += piece;
        chars += shown;
        i += length;
    }
    return out;
}
