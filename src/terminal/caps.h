// How the 16 PC colours are shown on a terminal, chosen from what its
// description says. Pure, so that every kind of terminal can be checked.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/writer.h"

enum class ColourMode : uint8_t {
    Mono,        // no colours: normal, bold and reverse
    Ansi8,       // 8 colours, bright foregrounds as bold, light grey on black in pair 0
    Ansi16,      // the terminal's 16 colours
    Palette256,  // the fixed xterm palette entries nearest the PC's colours
    Direct,      // true colour: the PC's own RGB values
};

struct ColourSupport {
    bool hasColours = false;
    int colours = 0;  // COLORS
    int pairs = 0;    // COLOR_PAIRS
};

ColourMode ChooseColourMode(const ColourSupport& support);

// One colour pair to set up, in the terminal's colour numbers (RGB values
// in Direct mode).
struct PairSpec {
    int pair, fg, bg;
    bool operator==(const PairSpec&) const = default;
};
std::vector<PairSpec> ColourPairs(ColourMode mode);
// The largest pair number, and the largest foreground and background, of
// any of the mode's pairs (all 0 for Mono): the library judges a pair by
// its range alone, so one made of these stands for all.
PairSpec HighestPair(ColourMode mode);
// Ansi8 cannot give all 64 combinations pairs of their own: light grey on
// black takes pair 0, which must then be made those colours.
bool PairZeroIsGreyOnBlack(ColourMode mode);

// How one attribute byte (background * 16 + foreground, bit 7 blink) looks.
struct CellLook {
    int pair = 0;
    bool bold = false, reverse = false, blink = false;
    bool blank = false;  // the character cannot be seen: show a blank
    bool operator==(const CellLook&) const = default;
};
CellLook LookOf(uint8_t attr, ColourMode mode);

// The pen of every attribute byte in the terminal's colour numbers: the
// pairs' colours (light grey on black for pair 0 where it stands for them),
// -1 for the terminal's own.
std::array<CellPen, 256> PensFor(ColourMode mode);

// What decides whether a terminal shows its line-drawing set while the
// locale is UTF-8.
struct LineSetFacts {
    std::optional<std::string> noUtf8Acs;  // NCURSES_NO_UTF8_ACS, when set
    int u8 = -1;                           // the description's U8, -1 without it
    std::string term;                      // TERM
    std::optional<std::string> termcap;    // TERMCAP, which GNU screen sets
};
// As the terminal library decides it: the variable first (a number other
// than 0: no), then U8 (other than 0: no), then the two kinds known to ignore
// the set in UTF-8, the Linux console and GNU screen.
bool LineSetInUtf8(const LineSetFacts& facts);

// How the terminal is to show the 256 code page 437 bytes.
struct GlyphFacts {
    bool utf8 = true;  // the locale's characters are UTF-8
    // The line-drawing set's pairs (terminfo's acsc), empty where the set is
    // not to be used (no way to switch it on, or not shown in this locale).
    std::string acsc;
};
// In UTF-8 each byte's own glyph, with the line-drawing set's twin where
// the set has that very glyph; otherwise ASCII as it is, and for the rest
// the set's symbol where it has one, else an ASCII stand-in.
std::array<Glyph, 256> ChooseGlyphs(const GlyphFacts& facts);

// A parameterised string of the plain form nearly every terminal's motions
// take: text, %p1%d, text, and for two numbers %p2%d and text, with %i
// (each number one more) before the first. Filled in here, it costs a
// fraction of the terminal library's interpreter. nullopt for any other
// form (padding, %c, widths, arithmetic ...), which the library fills.
struct PlainNumbers {
    int count = 1;  // 1 or 2 numbers
    bool plusOne = false;
    std::string before, between, after;
};
std::optional<PlainNumbers> PlainNumberForm(std::string_view cap);
std::string Fill(const PlainNumbers& form, int first, int second = 0);

// A terminal's answer to "where is the cursor" (ESC [ 6 n), 1-based.
struct CursorReport {
    int row = 0, col = 0;
    bool operator==(const CursorReport&) const = default;
};
// Takes the first complete answer (ESC [ row ; col R) out of bytes read
// from the terminal, leaving the rest as it came; nullopt while there is
// none yet.
std::optional<CursorReport> TakeCursorReport(std::string& bytes);
