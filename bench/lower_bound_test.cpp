#include "lower_bound.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bench::Snapshot;

const bench::Terminfo& Caps() {
    static const bench::Terminfo caps("xterm-256color");
    return caps;
}

Snapshot Blank(int fg = 19, int bg = 248) {
    Snapshot s(80, 25);
    for (auto& c : s.cells) {
        c.fg = fg;
        c.bg = bg;
    }
    s.cursorVisible = false;
    return s;
}

void Put(Snapshot& s, int col, int row, const std::string& text, int fg, int bg) {
    auto& c = s.At(col, row);
    c.text = text;
    c.fg = fg;
    c.bg = bg;
}

TEST(LowerBound, CountsCharactersCursorAndColourOfEachRun) {
    struct Case {
        const char* name;
        void (*change)(Snapshot& before, Snapshot& after);
        size_t bytes;
        int cells, runs;
    } cases[] = {
        {"nothing changed", [](Snapshot&, Snapshot&) {}, 0, 0, 0},
        // From the cursor at 10,5 to 12,5: ESC [ 2 C beats ESC [ 12 G and the absolute forms.
        {"one cell, relative move",
         [](Snapshot& b, Snapshot& a) {
             b.cursorCol = 10, b.cursorRow = 5;
             Put(a, 12, 5, "x", 19, 248);
         },
         4 + 1, 1, 1},
        // The pen is taken as right for the first cell; the second needs both colours.
        {"colour change inside a run",
         [](Snapshot&, Snapshot& a) {
             Put(a, 1, 1, "a", 231, 124);
             Put(a, 2, 1, "b", 19, 248);
         },
         1 + 19 + 1, 2, 1},
        {"a blank's foreground does not show",
         [](Snapshot&, Snapshot& a) { a.At(40, 10).fg = 34; }, 0, 0, 0},
        {"a multi-byte glyph counts its UTF-8 bytes",
         [](Snapshot& b, Snapshot& a) {
             b.cursorCol = 5, b.cursorRow = 7;
             Put(a, 5, 7, "\u2592", 19, 248);
         },
         3, 1, 1},
        // After column 80 the wrap is pending: ESC [ 2 H, not CR LF.
        {"past the last column only an absolute move",
         [](Snapshot&, Snapshot& a) {
             Put(a, 80, 1, "x", 19, 248);
             Put(a, 1, 2, "y", 19, 248);
         },
         5 + 1 + 4 + 1, 2, 2},
        // ESC [ ? 25 h, then LF LF ESC [ 4 C to column 5, row 3.
        {"cursor shown and placed",
         [](Snapshot&, Snapshot& a) {
             a.cursorVisible = true;
             a.cursorCol = 5, a.cursorRow = 3;
         },
         6 + 6, 0, 0},
    };
    for (const auto& c : cases) {
        Snapshot before = Blank(), after = Blank();
        c.change(before, after);
        const bench::Bound b = bench::LowerBound(before, after, Caps());
        EXPECT_EQ(b.bytes, c.bytes) << c.name;
        EXPECT_EQ(b.changedCells, c.cells) << c.name;
        EXPECT_EQ(b.runs, c.runs) << c.name;
    }
}

TEST(LowerBound, PenChangeTakesTheShortestSgr) {
    bench::ScreenCell plain;  // default colours
    plain.text = "x";
    bench::Pen pen;
    pen.fg = 231, pen.bg = 124, pen.bold = true;
    // 39;49;22 costs 11; a reset costs 3.
    EXPECT_EQ(bench::PenChangeCost(pen, plain, Caps()), 3u);
    EXPECT_EQ(pen.fg, -1);
    EXPECT_FALSE(pen.bold);
    EXPECT_EQ(bench::PenChangeCost(pen, plain, Caps()), 0u);

    bench::ScreenCell bright = plain;
    bright.fg = 9;  // 16-colour bright red: ESC [ 9 1 m
    EXPECT_EQ(bench::PenChangeCost(pen, bright, Caps()), 5u);
}

TEST(LowerBound, CursorMoveChoosesAmongTheForms) {
    const bench::Position at{true, 30, 10};
    struct Case { int col, row; size_t bytes; } cases[] = {
        {30, 10, 0},  // already there
        {1, 10, 1},   // CR
        {29, 10, 1},  // BS
        {30, 11, 1},  // LF
        {1, 11, 2},   // CR LF
        {30, 9, 3},   // ESC [ A
        {70, 10, 5},  // ESC [ 40 C
        {1, 1, 3},    // ESC [ H
        {70, 20, 8},  // ESC [ 20 ; 70 H
    };
    for (const auto& c : cases)
        EXPECT_EQ(bench::CursorMoveCost(at, c.col, c.row, Caps()), c.bytes) << c.col << "," << c.row;
    EXPECT_EQ(bench::CursorMoveCost(bench::Position{}, 30, 11, Caps()), 8u);  // unknown: absolute only
}

}  // namespace
