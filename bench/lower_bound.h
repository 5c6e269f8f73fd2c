// An estimate of the fewest bytes a writer could send to turn one terminal
// frame into the next: the characters of the changed cells, plus the
// shortest cursor and colour sequences the terminal offers to get them
// there. Erase and repeat sequences are left out on purpose: the estimate
// counts every changed cell's character as written.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "terminfo_caps.h"

namespace bench {

struct ScreenCell {
    std::string text = " ";  // UTF-8
    int fg = -1;             // palette index, -1 the terminal's default
    int bg = -1;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
};

struct Snapshot {
    int cols = 80, rows = 25;
    std::vector<ScreenCell> cells;  // row by row
    int cursorCol = 1, cursorRow = 1;  // 1-based
    bool cursorVisible = true;
    int cursorShape = 1;

    Snapshot() = default;
    Snapshot(int c, int r) : cols(c), rows(r), cells(size_t(c) * size_t(r)) {}
    ScreenCell& At(int col, int row) { return cells[size_t(row - 1) * size_t(cols) + size_t(col - 1)]; }
    const ScreenCell& At(int col, int row) const { return cells[size_t(row - 1) * size_t(cols) + size_t(col - 1)]; }
};

// Whether two cells look alike: a blank shows no foreground, so its
// foreground colour and boldness do not count.
bool LooksAlike(const ScreenCell& a, const ScreenCell& b);

struct Bound {
    size_t bytes = 0;
    int changedCells = 0;
    int runs = 0;
};

// The pen the terminal holds before the update is unknown here; the
// estimate takes it as already right for the first changed cell, so it
// stays a bound from below.
Bound LowerBound(const Snapshot& before, const Snapshot& after, const Terminfo& caps);

// The pieces, exposed for tests.
struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, underline = false, reverse = false;
    // Attributes not yet pinned down: any value costs nothing.
    bool fgFree = false, bgFree = false, flagsFree = false;
};
struct Position {
    bool known = false;
    int col = 1, row = 1;
};
// Bytes of the shortest way to move the cursor from `from` to (col, row).
size_t CursorMoveCost(const Position& from, int col, int row, const Terminfo& caps);
// Bytes of the shortest SGR turning pen into what cell needs; updates pen.
size_t PenChangeCost(Pen& pen, const ScreenCell& cell, const Terminfo& caps);

}  // namespace bench
