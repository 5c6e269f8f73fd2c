/*
 * Checks how a terminal's description turns into what can be drawn on it: a colour mode first,
 * then the pairs and looks of that mode, then the characters for lines and shades. Most colour
 * tests follow one path, from a PC attribute byte through LookOf to a pair number, and look that
 * number up in ColourPairs to see which terminal colours it reaches, so the two functions must
 * agree on the numbering. The facts about a terminal are passed in as plain values, so no case
 * depends on the terminal the tests run in.
 */
#include <gtest/gtest.h>

#include <set>

#include "pc/cp437.h"
#include "terminal/caps.h"

namespace {

// Packs a PC attribute: A(14, 1) is 1 * 16 + 14 = 0x1E. Keep bg within 0 to 7, since 8 would
// already set 0x80, the blink bit.
uint8_t A(int fg, int bg) { return static_cast<uint8_t>(bg * 16 + fg); }

// Colours and pairs must both suffice: 256 colours with only 64 pairs drop to Ansi8, and 8 colours
// with 32 pairs drop to Mono.
TEST(ColourMode, ChosenFromTheDescription) {
    struct Row {
        const char* what;
        ColourSupport s;
        ColourMode mode;
    } rows[] = {
        {"xterm-256color", {true, 256, 65536}, ColourMode::Palette256},
        {"tmux-direct", {true, 0x1000000, 65536}, ColourMode::Direct},
        {"xterm-16color", {true, 16, 256}, ColourMode::Ansi16},
        {"screen, linux, xterm", {true, 8, 64}, ColourMode::Ansi8},
        {"256 colours, too few pairs", {true, 256, 64}, ColourMode::Ansi8},
        {"8 colours, too few pairs", {true, 8, 32}, ColourMode::Mono},
        {"vt100", {false, 0, 0}, ColourMode::Mono},
    };
    for (const Row& r : rows) EXPECT_EQ(ChooseColourMode(r.s), r.mode) << r.what;
}

TEST(ColourMode, PaletteEntriesNearestThePc) {
    const std::vector<PairSpec> pairs = ColourPairs(ColourMode::Palette256);
    ASSERT_EQ(pairs.size(), 128u);
    // Indexed by PC colour; backgrounds use the first eight entries only. Each number is 16 or
    // above, clear of the sixteen low entries that terminal themes commonly redefine. Yellow on
    // blue, A(14, 1), must thus come out as 227 on 19.
    const int pc[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    std::set<int> numbers;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            const CellLook look = LookOf(A(fg, bg), ColourMode::Palette256);
            EXPECT_FALSE(look.bold);
            numbers.insert(look.pair);
            auto it = std::find_if(pairs.begin(), pairs.end(), [&](const PairSpec& p) { return p.pair == look.pair; });
            // Must be an ASSERT: the lines after it dereference the iterator, which is undefined
            // at end().
            ASSERT_NE(it, pairs.end()) << fg << " on " << bg;
            EXPECT_EQ(it->fg, pc[fg]) << fg << " on " << bg;
            EXPECT_EQ(it->bg, pc[bg]) << fg << " on " << bg;
        }
    // 8 backgrounds times 16 foregrounds give 128 different numbers, so no two combinations share
    // a pair.
    EXPECT_EQ(numbers.size(), 128u);
    EXPECT_EQ(numbers.count(0), 0u);  // pair 0 stays the terminal's own
}

TEST(ColourMode, DirectUsesThePcRgbWithBlackNotZero) {
    const std::vector<PairSpec> pairs = ColourPairs(ColourMode::Direct);
    const CellLook look = LookOf(A(14, 0), ColourMode::Direct);
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const PairSpec& p) { return p.pair == look.pair; });
    ASSERT_NE(it, pairs.end());
    EXPECT_EQ(it->fg, 0xFFFF55);
    EXPECT_EQ(it->bg, 0x010101);  // 0..7 would be taken as the theme's colours
    for (const PairSpec& p : pairs) EXPECT_GE(p.fg, 8);
}

// Eight foregrounds on eight backgrounds make 64 combinations. Pair 0 already serves grey on
// black, which leaves 63 to define and fits a terminal with 64 pairs. Bright foregrounds take no
// pairs of their own, as bold marks them.
TEST(ColourMode, EightColoursFitSixtyThreePairs) {
    const std::vector<PairSpec> pairs = ColourPairs(ColourMode::Ansi8);
    EXPECT_TRUE(PairZeroIsGreyOnBlack(ColourMode::Ansi8));
    EXPECT_EQ(pairs.size(), 63u);
    std::set<int> numbers;
    for (const PairSpec& p : pairs) {
        EXPECT_GE(p.pair, 1);
        EXPECT_LE(p.pair, 63);
        numbers.insert(p.pair);
    }
    // 63 different numbers, each within 1 to 63, mean that every number is used exactly once.
    EXPECT_EQ(numbers.size(), 63u);

    // Every combination reaches its own colours: PC blue is ANSI 4, brown ANSI 3.
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The table above swaps the red and blue bits: PC 1 (binary 001) becomes 4 (100), and 6 (110)
    // becomes 3 (011). Foregrounds 8 to 15 share the pair of the colour eight below, hence fg % 8.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            const CellLook look = LookOf(A(fg, bg), ColourMode::Ansi8);
            EXPECT_EQ(look.bold, fg >= 8) << fg << " on " << bg;
            // Colours 7 and 15 on black both use pair 0. It is absent from the list, so the search
            // below would fail for them; their bold flag has been checked by now.
            if (fg % 8 == 7 && bg == 0) {
                EXPECT_EQ(look.pair, 0);
                continue;
            }
            auto it = std::find_if(pairs.begin(), pairs.end(), [&](const PairSpec& p) { return p.pair == look.pair; });
            ASSERT_NE(it, pairs.end()) << fg << " on " << bg;
            EXPECT_EQ(it->fg, ansi[fg % 8]) << fg << " on " << bg;
            EXPECT_EQ(it->bg, ansi[bg]) << fg << " on " << bg;
        }
}

TEST(ColourMode, SixteenColoursUseTheBrightOnes) {
    const std::vector<PairSpec> pairs = ColourPairs(ColourMode::Ansi16);
    const CellLook look = LookOf(A(14, 1), ColourMode::Ansi16);  // yellow on blue
    EXPECT_FALSE(look.bold);
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const PairSpec& p) { return p.pair == look.pair; });
    ASSERT_NE(it, pairs.end());
    // PC 14 is 8 + 6; the 6 maps to ANSI 3, and keeping the 8 gives 11. Brightness sits in the
    // colour number here, so bold stays off.
    EXPECT_EQ(it->fg, 11);
    EXPECT_EQ(it->bg, 4);
}

// The flags after the pair number are bold, reverse, blink and hidden, in that order. The pair is
// 0 throughout, as this mode defines none. Text in its own background colour must stay unseen,
// which takes the hidden flag when no colours can be set.
TEST(ColourMode, MonochromeKeepsTextReadable) {
    struct Row {
        const char* what;
        uint8_t attr;
        CellLook look;
    } rows[] = {
        {"light grey on black", A(7, 0), {0, false, false, false, false}},
        {"white on black", A(15, 0), {0, true, false, false, false}},
        {"yellow on blue", A(14, 1), {0, true, false, false, false}},
        {"black on light grey", A(0, 7), {0, false, true, false, false}},
        {"blue on cyan", A(1, 3), {0, false, true, false, false}},
        {"black on black", A(0, 0), {0, false, false, false, true}},
        {"blinking", static_cast<uint8_t>(0x80 | A(7, 0)), {0, false, false, true, false}},
    };
    for (const Row& r : rows) EXPECT_EQ(LookOf(r.attr, ColourMode::Mono), r.look) << r.what;
    EXPECT_TRUE(ColourPairs(ColourMode::Mono).empty());
}

// A pen carries the colours themselves instead of a pair number. Its flags run bold, blink,
// reverse, unlike the order in CellLook, so rows can't be copied between the two tables. In Mono
// both colours are -1.
TEST(ColourMode, PensInTheTerminalsColourNumbers) {
    struct Row {
        const char* what;
        ColourMode mode;
        uint8_t attr;
        CellPen pen;
    } rows[] = {
        {"palette: yellow on blue", ColourMode::Palette256, A(14, 1), {{227, 19, false, false, false}, false}},
        {"palette: blinking white on red", ColourMode::Palette256, uint8_t(0x80 | A(15, 4)), {{231, 124, false, true, false}, false}},
        {"eight: grey on black stands for itself", ColourMode::Ansi8, A(7, 0), {{7, 0, false, false, false}, false}},
        {"eight: white on black, bright by bold", ColourMode::Ansi8, A(15, 0), {{7, 0, true, false, false}, false}},
        {"eight: brown on cyan", ColourMode::Ansi8, A(6, 3), {{3, 6, false, false, false}, false}},
        {"sixteen: bright ones", ColourMode::Ansi16, A(9, 2), {{12, 2, false, false, false}, false}},
        {"mono: the terminal's own, reversed", ColourMode::Mono, A(0, 7), {{-1, -1, false, false, true}, false}},
        {"mono: unseen text", ColourMode::Mono, A(3, 3), {{-1, -1, false, false, false}, true}},
    };
    for (const Row& r : rows) {
        // Indexed by the whole attribute byte, blink bit included: blinking white on red is 0xCF.
        // The pen is copied, so it outlives the temporary table.
        const CellPen got = PensFor(r.mode)[r.attr];
        EXPECT_EQ(got.pen, r.pen.pen) << r.what;
        EXPECT_EQ(got.hidden, r.pen.hidden) << r.what;
    }
}

// The one pair the library is given must reach as far as every pair of the
// mode, or a terminal that takes it might refuse one the screen uses.
TEST(ColourMode, TheHighestPairCoversEveryPairOfTheMode) {
    // Mono is left out because it has no pairs, so the three flags below could never become true.
    for (ColourMode mode : {ColourMode::Ansi8, ColourMode::Ansi16, ColourMode::Palette256, ColourMode::Direct}) {
        const PairSpec h = HighestPair(mode);
        bool pairReached = false, fgReached = false, bgReached = false;
        // The upper bounds alone would accept a value that is too high; the flags also demand that
        // each maximum really occurs. The three may come from different pairs.
        for (const PairSpec& p : ColourPairs(mode)) {
            EXPECT_LE(p.pair, h.pair);
            EXPECT_LE(p.fg, h.fg);
            EXPECT_LE(p.bg, h.bg);
            pairReached |= p.pair == h.pair;
            fgReached |= p.fg == h.fg;
            bgReached |= p.bg == h.bg;
        }
        EXPECT_TRUE(pairReached && fgReached && bgReached) << static_cast<int>(mode);
    }
    EXPECT_EQ(HighestPair(ColourMode::Mono), (PairSpec{0, 0, 0}));
}

TEST(ColourMode, BlinkBitKeepsTheBackground) {
    // The byte is 0xCF, whose upper four bits read 12. The background must still be 4, with the
    // top bit taken as blink.
    const CellLook look = LookOf(0x80 | A(15, 4), ColourMode::Palette256);
    EXPECT_TRUE(look.blink);
    EXPECT_EQ(look.pair, LookOf(A(15, 4), ColourMode::Palette256).pair);
}

// The order of precedence: the variable decides if it is set at all, even when empty; then a U8 of
// 0 or 1; at -1 the terminal's name and TERMCAP decide. That is why "linux" with U8 at 0 keeps its
// line set.
TEST(LineSet, InUtf8AsTheTerminalLibraryDecides) {
    struct Row {
        const char* what;
        LineSetFacts facts;
        bool lineSet;
    } rows[] = {
        {"xterm", {std::nullopt, -1, "xterm-256color", std::nullopt}, true},
        {"U8#1 (tmux-256color, linux)", {std::nullopt, 1, "tmux-256color", std::nullopt}, false},
        {"U8#0 overrides the name", {std::nullopt, 0, "linux", std::nullopt}, true},
        {"the Linux console by name", {std::nullopt, -1, "linux-16color", std::nullopt}, false},
        {"GNU screen, by its TERMCAP", {std::nullopt, -1, "screen.xterm", std::string("SC|screen|VT 100")}, false},
        {"screen as a name alone (tmux's old default)", {std::nullopt, -1, "screen", std::nullopt}, true},
        {"the variable at 1 overrides U8#0", {std::string("1"), 0, "xterm", std::nullopt}, false},
        {"the variable at 0 turns the checks off", {std::string("0"), 1, "linux", std::nullopt}, true},
        {"not a number: as 0", {std::string("yes"), 1, "linux", std::nullopt}, true},
        {"empty: as 0", {std::string(""), -1, "linux", std::nullopt}, true},
    };
    for (const Row& r : rows) EXPECT_EQ(LineSetInUtf8(r.facts), r.lineSet) << r.what;
}

TEST(Glyphs, ChosenForTheLocaleAndTheLineSet) {
    // xterm's line-drawing set (an identity map), and a terminal whose set
    // uses other letters for its horizontal line and shade.
    const std::string xterm = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    // Read in twos, the standard letter and then the terminal's own: q, the horizontal line,
    // becomes R, and a, the shade, becomes S.
    const std::string odd = "qRaS";
    // In UTF-8, text holds the real glyph and line the set's letter for it, if there is one.
    // Without UTF-8 the set's letter moves into text, acs marks it as such, and line stays empty.
    // A double line has no twin in UTF-8 but may still fall back to the single line's q.
    struct Row {
        const char* what;
        GlyphFacts facts;
        uint8_t ch;
        const char* text;
        bool acs;
        const char* line;
    } rows[] = {
        {"UTF-8: the glyph", {true, ""}, 0xB1, "\u2592", false, ""},
        {"UTF-8: ASCII as it is", {true, xterm}, 'A', "A", false, ""},
        {"UTF-8: a single line has its twin", {true, xterm}, 0xC4, "\u2500", false, "q"},
        {"UTF-8: the twin as the set names it", {true, odd}, 0xC4, "\u2500", false, "R"},
        {"UTF-8: the shade's twin", {true, odd}, 0xB1, "\u2592", false, "S"},
        {"UTF-8: a double line has none", {true, xterm}, 0xCD, "\u2550", false, ""},
        {"UTF-8: without the set, no twin", {true, ""}, 0xC4, "\u2500", false, ""},
        {"no UTF-8: the set's symbol", {false, xterm}, 0xC4, "q", true, ""},
        {"no UTF-8: a double line's stand-in from the set", {false, xterm}, 0xCD, "q", true, ""},
        {"no UTF-8: ASCII as it is", {false, xterm}, '~', "~", false, ""},
        {"no UTF-8, no set: ASCII stand-in", {false, ""}, 0xC4, "-", false, ""},
        {"no UTF-8: a letter with an accent", {false, xterm}, 0x80, "C", false, ""},
    };
    for (const Row& r : rows) {
        const std::array<Glyph, 256> glyphs = ChooseGlyphs(r.facts);
        const Glyph& g = glyphs[r.ch];
        EXPECT_EQ(g.text, r.text) << r.what;
        EXPECT_EQ(g.acs, r.acs) << r.what;
        EXPECT_EQ(g.line, r.line) << r.what;
    }
}

TEST(Glyphs, InUtf8EveryByteIsItsOwnGlyph) {
    const std::array<Glyph, 256> glyphs = ChooseGlyphs({true, ""});
    // An int counter, since a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        std::string want;
        AppendUtf8(want, Cp437ToUnicode(static_cast<uint8_t>(b)));
        EXPECT_EQ(glyphs[static_cast<size_t>(b)].text, want) << b;
        EXPECT_FALSE(glyphs[static_cast<size_t>(b)].acs) << b;
    }
}

}  // namespace
