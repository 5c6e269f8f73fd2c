#include "pc/word_wrap.h"

#include <algorithm>

#include "pc/utf8.h"

namespace {

int Columns(std::string_view s, TextUnits units) {
    return static_cast<int>(units == TextUnits::Utf8 ? Utf8Columns(s) : s.size());
}

// Bytes of the first columns of s; a UTF-8 character is never split.
size_t Prefix(std::string_view s, int columns, TextUnits units) {
    if (units == TextUnits::Bytes) return std::min(s.size(), static_cast<size_t>(columns));
    size_t i = 0;
    for (int n = 0; i < s.size() && n < columns; ++n)
        do ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80);
    return i;
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, int width, int indent, TextUnits units) {
    std::vector<std::string> lines;
    width = std::max(width, indent + 1);
    // The line's columns are kept as it grows: counting them again for
    // every word made long texts quadratic.
    std::string line;
    int lineColumns = 0;
    auto room = [&] { return width - (lines.empty() ? 0 : indent); };
    auto finish = [&] {
        lines.push_back((lines.empty() ? "" : std::string(static_cast<size_t>(indent), ' ')) + line);
        line.clear();
        lineColumns = 0;
    };
    auto dropTrailingBlanks = [&] {
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
            --lineColumns;
        }
    };
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        std::string_view word = text.substr(i, j - i);
        // The blanks after it stay as they are (a value's own spacing), unless
        // the line breaks there.
        size_t k = j;
        while (k < text.size() && text[k] == ' ') ++k;
        const int gap = k < text.size() ? static_cast<int>(k - j) : 0;
        i = k;
        for (;;) {
            const int wordColumns = Columns(word, units);
            if (lineColumns + wordColumns <= room()) {
                line += word;
                lineColumns += wordColumns;
                if (gap > 0 && lineColumns + gap < room()) {
                    line.append(static_cast<size_t>(gap), ' ');
                    lineColumns += gap;
                } else if (gap > 0) {
                    finish();
                }
                break;
            }
            if (!line.empty()) {
                dropTrailingBlanks();
                finish();
                continue;
            }
            // A word longer than a whole line.
            const size_t cut = Prefix(word, room(), units);
            line = std::string(word.substr(0, cut));
            word.remove_prefix(cut);
            finish();
            if (word.empty()) break;
        }
    }
    dropTrailingBlanks();
    if (!line.empty() || lines.empty()) finish();
    return lines;
}
