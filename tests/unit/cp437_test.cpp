#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <map>

#ifdef __GLIBC__
#include <iconv.h>
#endif

#include "pc/cp437.h"

namespace {

TEST(Cp437, EveryByteHasItsOwnGlyph) {
    // Each glyph must lead back to its byte, or two bytes would look alike.
    // The one exception: 0x00 shows as a blank, like 0x20.
    std::map<char32_t, int> byGlyph;
    for (int b = 0; b < 256; ++b) {
        const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_GE(uint32_t(u), 0x20u) << "byte " << b;
        EXPECT_FALSE(u >= 0x7F && u < 0xA0) << "byte " << b << " maps to a control code";
        if (b == 0) continue;
        auto [it, fresh] = byGlyph.emplace(u, b);
        EXPECT_TRUE(fresh) << "bytes " << it->second << " and " << b << " share U+" << std::hex << uint32_t(u);
    }
    EXPECT_EQ(uint32_t(Cp437ToUnicode(0x00)), uint32_t(U' '));
}

TEST(Cp437, EveryGlyphTakesOneCell) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b)))), 1) << "byte " << b;
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, KnownGlyphs) {
    struct Row {
        uint8_t byte;
        char32_t glyph;
    } rows[] = {
        // The box looks' characters.
        {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xC4, U'─'}, {0xB3, U'│'},
        {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'}, {0xCD, U'═'}, {0xBA, U'║'},
        {0xD6, U'╓'}, {0xB7, U'╖'}, {0xD3, U'╙'}, {0xBD, U'╜'},
        {0xD5, U'╒'}, {0xB8, U'╕'}, {0xD4, U'╘'}, {0xBE, U'╛'},
        // Shadows, patterns, marks and the rest of each range's ends.
        {0xDB, U'█'}, {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xFE, U'■'}, {0xFA, U'·'},
        {0x01, U'☺'}, {0x10, U'►'}, {0x1F, U'▼'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xE1, U'ß'},
        {0xFF, U'\u00A0'}, {'A', U'A'}, {'~', U'~'},
    };
    for (const Row& r : rows) EXPECT_EQ(uint32_t(Cp437ToUnicode(r.byte)), uint32_t(r.glyph)) << "byte " << int(r.byte);
}

// Every glyph against a source apart from the table: the PC's own pictures for
// the control range, ASCII for the printable half, and glibc's converter for
// the upper half, which agrees with the PC on all 128.
TEST(Cp437, EveryGlyphMatchesAnIndependentSource) {
    const char32_t control[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    static_assert(sizeof control / sizeof control[0] == 33);
    for (int b = 0; b < 32; ++b) EXPECT_EQ(uint32_t(Cp437ToUnicode(uint8_t(b))), uint32_t(control[b])) << "byte " << b;
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(uint32_t(Cp437ToUnicode(uint8_t(b))), uint32_t(b)) << "byte " << b;
    EXPECT_EQ(uint32_t(Cp437ToUnicode(0x7F)), uint32_t(U'⌂'));
#ifdef __GLIBC__
    iconv_t cd = iconv_open("UTF-32LE", "IBM437");
    ASSERT_NE(cd, iconv_t(-1)) << "no IBM437 converter";
    for (int b = 0x80; b < 0x100; ++b) {
        char in = char(b);
        unsigned char out[4] = {};
        char* inp = &in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), size_t(-1)) << "byte " << b;
        const uint32_t want = out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24;
        EXPECT_EQ(uint32_t(Cp437ToUnicode(uint8_t(b))), want) << "byte " << std::hex << b;
    }
    iconv_close(cd);
#endif
}

TEST(Cp437, FallbacksArePrintableAndLinesUseTheLineSet) {
    for (int b = 0; b < 256; ++b) {
        const char a = Cp437FallbackOf(static_cast<uint8_t>(b)).ascii;
        EXPECT_TRUE(a >= 32 && a <= 126) << "byte " << b;
    }
    for (uint8_t b : {0xB3, 0xBA, 0xC4, 0xCD, 0xDA, 0xC9, 0xD6, 0xD5, 0xBF, 0xBB, 0xC0, 0xC8, 0xD9, 0xBC, 0xC5, 0xCE})
        EXPECT_NE(Cp437FallbackOf(b).acs, AcsSymbol::None) << "byte " << int(b);
    EXPECT_EQ(Cp437FallbackOf(0xC9).acs, AcsSymbol::ULCorner);
    EXPECT_EQ(Cp437FallbackOf(0xBC).acs, AcsSymbol::LRCorner);
    EXPECT_EQ(Cp437FallbackOf(0xBA).acs, AcsSymbol::VLine);
    EXPECT_EQ(Cp437FallbackOf('A').acs, AcsSymbol::None);
}

// The VT100's special graphics, as its manual draws them.
char32_t DecGraphic(char letter) {
    static const std::map<char, char32_t> set = {
        {'`', U'◆'}, {'a', U'▒'}, {'f', U'°'}, {'g', U'±'}, {'j', U'┘'}, {'k', U'┐'}, {'l', U'┌'},
        {'m', U'└'}, {'n', U'┼'}, {'q', U'─'}, {'t', U'├'}, {'u', U'┤'}, {'v', U'┴'}, {'w', U'┬'},
        {'x', U'│'}, {'y', U'≤'}, {'z', U'≥'}, {'{', U'π'}, {'}', U'£'}, {'~', U'·'},
    };
    const auto it = set.find(letter);
    return it == set.end() ? 0 : it->second;
}

// A twin is the very glyph, and every glyph the set has is given its twin.
TEST(Cp437, LineSetTwinsShowTheSameGlyph) {
    int twins = 0;
    for (int b = 0; b < 256; ++b) {
        const uint8_t ch = static_cast<uint8_t>(b);
        const AcsSymbol twin = Cp437LineSetTwin(ch);
        bool inSet = false;
        for (char letter = 0x5F; letter < 0x7F; ++letter) inSet = inSet || DecGraphic(letter) == Cp437ToUnicode(ch);
        if (twin == AcsSymbol::None) {
            EXPECT_FALSE(inSet) << "byte " << b;
            continue;
        }
        ++twins;
        EXPECT_EQ(uint32_t(DecGraphic(AcsCodeOf(twin))), uint32_t(Cp437ToUnicode(ch))) << "byte " << b;
    }
    EXPECT_EQ(twins, 19);
    EXPECT_EQ(Cp437LineSetTwin(0xCD), AcsSymbol::None);  // a double line has a stand-in only
}

TEST(Cp437, TextForTheNormalScreen) {
    EXPECT_EQ(Cp437ToText(" \xFE Thanks", true), " \u25A0 Thanks");
    EXPECT_EQ(Cp437ToText("\xC9\xCD\xBB", true), "\u2554\u2550\u2557");
    EXPECT_EQ(Cp437ToText("\xC9\xCD\xBB \x82t\x82 \xE9", false), "+=+ ete O");
    EXPECT_EQ(Cp437ToText("", true), "");
}

}  // namespace
