#include "os/safe_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(SafeTextTest, ControlsAreShownAsEscapes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\x1b]0;TITLE\x07", "\\x1b]0;TITLE\\x07"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x9b" "2J", "\\u009b2J"},          // C1 CSI, as UTF-8
        {"\x9b" "2J", "\\x9b2J"},                // C1 CSI, a raw byte
        {"caf\xc3\xa9 \xe2\x96\x92", "caf\xc3\xa9 \xe2\x96\x92"},  // glyphs kept
        {"\xc3", "\\xc3"},                       // a cut sequence
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},     // a surrogate is no character
    };
    for (const auto& c : cases) EXPECT_EQ(SafeForMessage(c.in), c.out) << c.in;
}

TEST(SafeTextTest, CutAfterEscapingToEightyCharacters) {
    EXPECT_EQ(SafeForMessage(std::string(80, 'x')), std::string(80, 'x'));
    EXPECT_EQ(SafeForMessage(std::string(50'000'000, 'x')), std::string(80, 'x') + "...");
    // 20 escapes of four characters fill the 80; the next is cut whole.
    EXPECT_EQ(SafeForMessage(std::string(21, '\x1b')), [] {
        std::string s;
        for (int i = 0; i < 20; ++i) s += "\\x1b";
        return s + "...";
    }());
    EXPECT_EQ(SafeForMessage(std::string(79, 'x') + "\x1b"), std::string(79, 'x') + "...");
    // Multi-byte glyphs count as one character each.
    std::string blocks;
    for (int i = 0; i < 81; ++i) blocks += "\xe2\x96\x92";
    EXPECT_EQ(SafeForMessage(blocks), blocks.substr(0, 240) + "...");
}
