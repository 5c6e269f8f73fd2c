/*
 * Estimates a minimum byte count for repainting a terminal from one frame to the next. LowerBound
 * walks the new frame row by row, groups neighbouring cells that look different into runs, and
 * adds a cursor move per run, a pen change per cell and the cell's own text. The pen and the
 * cursor position carry over from one run to the next, so cells must be priced in the order they
 * would be written. Both cost functions price several ways to reach the same state and keep the
 * shortest; a capability the terminal lacks gets a huge length and so loses the comparison.
 */
#include "lower_bound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace bench {

namespace {

// A quarter of the maximum, so that two missing capabilities can be added, as for a row plus a
// column or two colours, without wrapping round to a small number.
constexpr size_t kNone = std::numeric_limits<size_t>::max() / 4;

size_t Len(const std::optional<std::string>& s) { return s ? s->size() : kNone; }

size_t Repeated(const std::optional<std::string>& s, int times) { return s ? s->size() * size_t(times) : kNone; }

bool IsBlank(const ScreenCell& c) { return c.text == " " && !c.underline && !c.reverse; }

// SGR parameters for a colour: 30-37 / 40-47, 90-97 / 100-107, else the 256-colour form.
std::string ColourParam(int i, bool foreground) {
    char buf[16];
    // A negative index is the terminal's default colour: 39 for the foreground, 49 for the
    // background.
    if (i < 0) std::snprintf(buf, sizeof buf, "%d9", foreground ? 3 : 4);
    else if (i < 8) std::snprintf(buf, sizeof buf, "%d%d", foreground ? 3 : 4, i);
    else if (i < 16) std::snprintf(buf, sizeof buf, "%d%d", foreground ? 9 : 10, i - 8);
    else std::snprintf(buf, sizeof buf, "%d;5;%d", foreground ? 38 : 48, i);
    return buf;
}

std::string FgParam(int i) { return ColourParam(i, true); }
std::string BgParam(int i) { return ColourParam(i, false); }

size_t CsiLength(const std::vector<std::string>& params) {
    size_t n = 3;  // ESC [ ... m
    // One semicolon goes before each parameter but the first: 38;5;19 and 48;5;248 give 3 + 7 + 1
    // + 8 = 19 bytes.
    for (size_t i = 0; i < params.size(); ++i) n += params[i].size() + (i ? 1 : 0);
    return n;
}

}  // namespace

bool LooksAlike(const ScreenCell& a, const ScreenCell& b) {
    if (a.text != b.text || a.bg != b.bg || a.underline != b.underline || a.reverse != b.reverse) return false;
    // Text, underline and reverse already match here, so if a is blank, b is blank too and one
    // test serves for both.
    if (IsBlank(a)) return true;
    return a.fg == b.fg && a.bold == b.bold;
}

size_t CursorMoveCost(const Position& from, int col, int row, const Terminfo& caps) {
    // Absolute: terminfo's cup, and xterm's CSI form with its default parameters left out.
    size_t best = Len(caps.Param("cup", row - 1, col - 1));
    char csi[32];
    if (row > 1 && col > 1) std::snprintf(csi, sizeof csi, "\x1b[%d;%dH", row, col);
    else if (row > 1) std::snprintf(csi, sizeof csi, "\x1b[%dH", row);
    else if (col > 1) std::snprintf(csi, sizeof csi, "\x1b[;%dH", col);
    else std::snprintf(csi, sizeof csi, "\x1b[H");
    best = std::min(best, std::strlen(csi));
    // With no known starting point the relative forms have no meaning, so only the absolute ones
    // compete.
    if (!from.known) return best;
    if (from.col == col && from.row == row) return 0;

    size_t rowCost = 0;
    if (const int dr = row - from.row; dr != 0) {
        rowCost = Len(caps.Param("vpa", row - 1));
        // Repeating a one-byte step wins over short distances: two rows down cost 2 bytes as two
        // line feeds, but 4 as ESC [ 2 B.
        if (dr > 0) rowCost = std::min({rowCost, Repeated(caps.Str("cud1"), dr), Len(caps.Param("cud", dr))});
        else rowCost = std::min({rowCost, Repeated(caps.Str("cuu1"), -dr), Len(caps.Param("cuu", -dr))});
    }
    size_t colCost = 0;
    if (const int dc = col - from.col; dc != 0) {
        colCost = Len(caps.Param("hpa", col - 1));
        if (col == 1) colCost = std::min(colCost, Len(caps.Str("cr")));
        if (dc > 0) colCost = std::min({colCost, Repeated(caps.Str("cuf1"), dc), Len(caps.Param("cuf", dc))});
        else colCost = std::min({colCost, Repeated(caps.Str("cub1"), -dc), Len(caps.Param("cub", -dc))});
    }
    // Row and column are priced apart and added: from column 30, row 10 to column 1, row 11, CR
    // and LF cost 2 bytes against 5 for ESC [ 11 H.
    return std::min(best, rowCost + colCost);
}

size_t PenChangeCost(Pen& pen, const ScreenCell& cell, const Terminfo& caps) {
    const bool blank = IsBlank(cell);
    Pen next = pen;
    std::vector<std::string> params;
    bool colourOnly = true, fgChanged = false, bgChanged = false;

    if (!blank) {
        // The first visible cell fixes the free foreground at no cost; a blank leaves it open for
        // a later cell.
        if (pen.fgFree) {
            next.fg = cell.fg;
            next.fgFree = false;
        } else if (pen.fg != cell.fg) {
            next.fg = cell.fg;
            params.push_back(FgParam(cell.fg));
            fgChanged = true;
        }
    }
    if (pen.bgFree) {
        next.bg = cell.bg;
        next.bgFree = false;
    } else if (pen.bg != cell.bg) {
        next.bg = cell.bg;
        params.push_back(BgParam(cell.bg));
        bgChanged = true;
    }
    if (pen.flagsFree) {
        next.bold = blank ? pen.bold : cell.bold;
        next.underline = cell.underline;
        next.reverse = cell.reverse;
        next.flagsFree = blank;  // a blank leaves boldness open
    } else {
        if (!blank && pen.bold != cell.bold) {
            next.bold = cell.bold;
            params.push_back(cell.bold ? "1" : "22");
            colourOnly = false;
        }
        if (pen.underline != cell.underline) {
            next.underline = cell.underline;
            params.push_back(cell.underline ? "4" : "24");
            colourOnly = false;
        }
        if (pen.reverse != cell.reverse) {
            next.reverse = cell.reverse;
            params.push_back(cell.reverse ? "7" : "27");
            colourOnly = false;
        }
    }
    // The pen is stored even when nothing is sent, because free attributes may just have been
    // fixed and later cells must be compared with them.
    if (params.empty()) {
        pen = next;
        return 0;
    }

    // Only what changed, in one SGR.
    size_t best = CsiLength(params);
    Pen bestPen = next;

    // Or reset, then set what differs from the defaults.
    Pen reset;
    reset.bg = cell.bg;
    reset.fg = blank ? -1 : cell.fg;
    reset.bold = !blank && cell.bold;
    reset.underline = cell.underline;
    reset.reverse = cell.reverse;
    std::vector<std::string> fromReset{"0"};
    if (reset.fg >= 0) fromReset.push_back(FgParam(reset.fg));
    if (reset.bg >= 0) fromReset.push_back(BgParam(reset.bg));
    if (reset.bold) fromReset.push_back("1");
    if (reset.underline) fromReset.push_back("4");
    if (reset.reverse) fromReset.push_back("7");
    // A reset alone can drop its zero, and ESC [ m is 3 bytes.
    const size_t resetCost = fromReset.size() == 1 ? 3 : CsiLength(fromReset);
    // On a tie the incremental form stays, and with it the pen's foreground under a blank, which a
    // reset would lose.
    if (resetCost < best) {
        best = resetCost;
        bestPen = reset;
    }

    // Or terminfo's own colour strings, one per colour.
    if (colourOnly) {
        size_t viaTerminfo = 0;
        // The default colour has no palette index to hand to setaf, so this route is priced out
        // when a change leads back to it.
        if (fgChanged) viaTerminfo += next.fg >= 0 ? Len(caps.Param("setaf", next.fg)) : kNone;
        if (bgChanged) viaTerminfo += next.bg >= 0 ? Len(caps.Param("setab", next.bg)) : kNone;
        if (viaTerminfo < best) {
            best = viaTerminfo;
            bestPen = next;
        }
    }
    pen = bestPen;
    return best;
}

Bound LowerBound(const Snapshot& before, const Snapshot& after, const Terminfo& caps) {
    Bound out;
    Pen pen;
    pen.fgFree = pen.bgFree = pen.flagsFree = true;
    Position cursor{true, before.cursorCol, before.cursorRow};

    for (int row = 1; row <= after.rows; ++row) {
        int col = 1;
        while (col <= after.cols) {
            if (LooksAlike(before.At(col, row), after.At(col, row))) {
                ++col;
                continue;
            }
            ++out.runs;
            out.bytes += CursorMoveCost(cursor, col, row, caps);
            for (; col <= after.cols && !LooksAlike(before.At(col, row), after.At(col, row)); ++col) {
                const ScreenCell& cell = after.At(col, row);
                out.bytes += PenChangeCost(pen, cell, caps);
                out.bytes += cell.text.size();
                ++out.changedCells;
            }
            // Past the last column the terminal holds a pending wrap: only an
            // absolute move is safe from there.
            cursor = col > after.cols ? Position{} : Position{true, col, row};
        }
    }

    if (after.cursorVisible != before.cursorVisible) {
        if (after.cursorVisible) out.bytes += std::min(Len(caps.Str("cnorm")), size_t(6));  // or ESC [ ? 25 h
        else out.bytes += std::min(Len(caps.Str("civis")), size_t(6));
    }
    // A hidden cursor may rest anywhere, so its final position is priced only when it shows.
    if (after.cursorVisible) {
        out.bytes += CursorMoveCost(cursor, after.cursorCol, after.cursorRow, caps);
        if (after.cursorShape != before.cursorShape) out.bytes += 5;  // ESC [ n SP q
    }
    return out;
}

}  // namespace bench
