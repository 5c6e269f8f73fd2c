// Turns the next frame into the bytes that make the terminal show it, from
// what the terminal is known to show already. Pure: the terminal's strings
// come in as values and functions, the bytes go out as a string, so every
// kind of terminal can be checked without one.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/device.h"

// A terminfo string without its padding ("$<5>", "$<2*/>"): nothing here
// waits for a slow terminal.
std::string WithoutPadding(std::string_view s);

// What the terminal offers for drawing, as its description says. An empty
// string or function: the terminal lacks it. Rows and columns are 0-based.
struct WriterCaps {
    using Param1 = std::function<std::string(int)>;
    Param1 hpa, vpa, cuf, cub, cud, cuu, ech;
    std::function<std::string(int row, int col)> cup;
    std::string cuf1, cub1, cud1, cuu1, cr, home, el, clear;
    std::string sgr0, bold, blink, rev, op;
    Param1 setaf, setab;
    std::string smacs, rmacs;
    std::string smam, rmam;
    // Repeats the character just written n more times (CSI n b); empty where
    // the terminal is not known to show it.
    Param1 rep;
    bool bce = false;   // erasing fills with the current background
    bool am = true;     // writing the last column wraps
    bool xenl = true;   // ... only once the next character comes
};

// How the terminal shows one attribute byte. Colours are the terminal's
// numbers (RGB in direct colour), -1 its own default.
struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
};

struct CellPen {
    Pen pen;
    bool hidden = false;  // the character cannot be seen: a blank
};

// The few bytes one cell's character takes (a code page 437 character is at
// most 3 in UTF-8), held in place: the table of 256 glyphs takes 4 KiB, where
// two std::strings a glyph took 18.
class GlyphText {
public:
    static constexpr size_t Capacity = 7;  // a character of the Basic Multilingual Plane takes 3
    GlyphText() = default;
    GlyphText(std::string_view s) { Assign(s); }
    GlyphText(const std::string& s) { Assign(s); }
    GlyphText(const char* s) { Assign(s); }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    const char* data() const { return bytes_; }
    operator std::string_view() const { return {bytes_, n_}; }
    friend bool operator==(const GlyphText& a, std::string_view b) { return std::string_view(a) == b; }

private:
    void Assign(std::string_view s) {
        n_ = static_cast<uint8_t>(std::min(s.size(), Capacity));
        std::copy_n(s.data(), n_, bytes_);
    }
    char bytes_[Capacity] = {};
    uint8_t n_ = 0;
};

// How the terminal shows one code page 437 byte: UTF-8 text, or a character
// of the line-drawing set.
struct Glyph {
    GlyphText text = " ";
    bool acs = false;  // text is in the line-drawing set
    // The same glyph as a character of the line-drawing set, where the
    // terminal has it there too: one byte instead of several, once the set
    // is on.
    GlyphText line;
};

class TerminalWriter {
public:
    TerminalWriter(WriterCaps caps, const std::array<CellPen, 256>& pens, const std::array<Glyph, 256>& glyphs);

    // Where the 80 x 25 cells sit on a terminal of the given size. A new
    // place forgets what the terminal shows.
    void Place(int termCols, int termRows, int offX, int offY);
    // Someone else drew: the cells, the pen and the cursor are unknown.
    void Forget();
    // The terminal has shown that it repeats characters: later updates may.
    void UseRepeat(WriterCaps::Param1 rep);

    // Bytes that turn what the terminal shows into the frame, and leave the
    // cursor on the frame's cursor cell unless it is hidden.
    std::string Update(const Frame& frame);
    // Bytes that wipe the whole terminal in its own colours.
    std::string Clear();
    // Bytes that wipe the terminal and show one line of text in its middle.
    std::string Notice(std::string_view text);
    // Bytes that leave the pen plain and the line-drawing set off.
    std::string Plain();

private:
    struct Shown {
        Cell cell;
        bool known = false;
    };
    struct Piece {
        bool param;  // part of one combined CSI ... m
        std::string text;
    };

    const Glyph& GlyphOf(const Cell& c) const;
    bool IsBlank(const Cell& c) const;
    bool LooksAlike(const Cell& a, const Cell& b) const;
    bool Changed(const Frame& f, int r, int c) const;

    std::string Param(int which, int n);
    std::string MoveText(int row, int col);
    std::optional<std::string> AxisMove(int absolute, int to, int delta, const std::string& forward1,
                                        const std::string& back1, int forward, int back);
    std::optional<std::string> GapText(int row, int fromCol, int toCol);
    void MoveTo(int row, int col);
    bool PenFits(const Cell& c, bool exact = false) const;
    void SetPen(const Cell& c, bool exact = false);
    void SetAcs(bool on);
    bool LineFormFor(const Frame& f, int r, int c) const;
    size_t RunLength(const Frame& f, int r, int c) const;
    bool RepeatWorthy(const Frame& f, int r, int c, size_t& n);
    void Put(int r, int c, const Cell& cell, bool lineForm);
    bool Erase(const Frame& f, int r, int& c);
    bool RepeatRun(const Frame& f, int r, int& c);
    std::optional<Piece> ColourPiece(int colour, bool fg);
    struct PenStep {
        std::string bytes;
        Pen pen;      // the pen after them
        bool resets;  // they start from plain (sgr0)
    };
    PenStep MakePenStep(const Pen& want);
    static std::string Render(const std::vector<Piece>& pieces);

    WriterCaps caps;
    std::array<CellPen, 256> pens;
    std::array<Glyph, 256> glyphs;
    Glyph blankGlyph;
    bool sgr0Standard = false;   // sgr0 is CSI m, apart from leaving the line set
    bool sgr0LeavesAcs = false;  // sgr0 also turns the line-drawing set off
    bool opStandard = false;     // op is CSI 39;49 m
    std::string boldParam, blinkParam, revParam;  // empty: not the standard form

    int termCols = ScreenCols, termRows = ScreenRowCount;
    int offX = 0, offY = 0;
    Shown shown[ScreenRowCount][ScreenCols];
    bool cursorKnown = false;
    int cursorRow = 0, cursorCol = 0;  // on the terminal
    bool penKnown = false;
    Pen pen;
    bool acsKnown = false, acsOn = false;
    // hpa ... rep by parameter, each as far as it was asked for; empty: not yet made
    std::vector<std::string> cache[8];
    // setaf and setab by colour, each made the first time it is needed:
    // made anew for every pen change they were most of a frame's work
    struct MadeColour {
        bool made = false;
        std::optional<Piece> piece;
    };
    std::vector<MadeColour> colours[2];
    // Pen changes made so far, by the pen before them (if known) and the attribute.
    std::unordered_map<uint64_t, PenStep> penSteps;
    std::string out;
};
