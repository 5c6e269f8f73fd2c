#include "pc/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The one wrapper of the windows (a byte a column) and of plixconf's texts
// (a UTF-8 character a column).
TEST(WordWrap, LinesBreakBetweenWordsInBothUnits) {
    using L = std::vector<std::string>;
    const struct {
        const char* text;
        int width, indent;
        TextUnits units;
        L lines;
    } cases[] = {
        {"one two three", 7, 0, TextUnits::Bytes, L{"one two", "three"}},
        {"one two three", 8, 0, TextUnits::Bytes, L{"one two", "three"}},
        {"  lead and  gap", 20, 0, TextUnits::Bytes, L{"lead and  gap"}},  // a value's own spacing kept
        {"ab    cd", 5, 0, TextUnits::Bytes, L{"ab", "cd"}},              // but not at a break
        {"abcdefghij", 4, 0, TextUnits::Bytes, L{"abcd", "efgh", "ij"}},  // a word longer than a line is cut
        {"one two three four", 9, 2, TextUnits::Bytes, L{"one two", "  three", "  four"}},
        {"", 10, 0, TextUnits::Bytes, L{""}},
        // UTF-8: "\u00B7" is one column, two bytes.
        {"ab \u00B7\u00B7\u00B7 cd", 6, 0, TextUnits::Utf8, L{"ab \u00B7\u00B7\u00B7", "cd"}},
        {"ab \u00B7\u00B7\u00B7 cd", 6, 0, TextUnits::Bytes, L{"ab", "\u00B7\u00B7\u00B7", "cd"}},
        {"\u00E9\u00E9\u00E9\u00E9\u00E9", 2, 0, TextUnits::Utf8, L{"\u00E9\u00E9", "\u00E9\u00E9", "\u00E9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.text, c.width, c.indent, c.units), c.lines) << c.text << " " << c.width;
}
