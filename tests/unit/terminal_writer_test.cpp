/*
 * Checks the bytes a TerminalWriter sends to bring a terminal from one frame to the next. The
 * parameterised test feeds the output for random frames to ModelTerminal, a small emulator, and
 * Mismatch then compares its cells with the frame; other tests compare with exact strings, which
 * also pins down the cost. Writer and model both carry the pen, the cursor and the line set from
 * one update to the next, so the model has to be fed each output whole and in order. The
 * capability builders derive from one another: a change in XtermCaps also reaches the tmux, screen
 * and mono terminals.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "terminal/caps.h"
#include "pc/cp437.h"
#include "terminal/writer.h"

namespace {

// ---- Terminal descriptions, written out as their entries would expand ----

std::string Csi(int n, const char* final) { return "\033[" + std::to_string(n) + final; }

// The xterm colour forms: 30-37, 90-97, 38;5;n.
std::string XtermColour(int n, bool fg) {
    // Three ranges, three forms. Foreground 3 gives 33, foreground 12 gives 90 + 12 - 8 = 94 and
    // background 12 gives 104; 227 falls through to 38;5;227.
    if (n < 8) return Csi((fg ? 30 : 40) + n, "m");
    if (n < 16) return Csi((fg ? 90 : 100) + n - 8, "m");
    return std::string("\033[") + (fg ? "38" : "48") + ";5;" + std::to_string(n) + "m";
}

// Absolute positions (cup, hpa, vpa) take 0-based numbers and add the 1 that the sequences count
// from, so cup(4, 78) gives ESC [ 5;79 H. The relative moves, ech and the like take plain counts
// and pass them through unchanged.
WriterCaps XtermCaps() {
    WriterCaps c;
    c.cup = [](int r, int col) { return "\033[" + std::to_string(r + 1) + ";" + std::to_string(col + 1) + "H"; };
    c.hpa = [](int n) { return Csi(n + 1, "G"); };
    c.vpa = [](int n) { return Csi(n + 1, "d"); };
    c.cuf = [](int n) { return Csi(n, "C"); };
    c.cub = [](int n) { return Csi(n, "D"); };
    c.cud = [](int n) { return Csi(n, "B"); };
    c.cuu = [](int n) { return Csi(n, "A"); };
    c.ech = [](int n) { return Csi(n, "X"); };
    c.cuf1 = "\033[C";
    c.cub1 = "\b";
    // A line feed as the move down keeps the column; the model's Down does the same, so "\n" never
    // stands for a carriage return here.
    c.cud1 = "\n";
    c.cuu1 = "\033[A";
    c.cr = "\r";
    c.home = "\033[H";
    c.el = "\033[K";
    c.clear = "\033[H\033[2J";
    // The reset has two parts, leaving the line-drawing set and then plain attributes. Exact
    // strings in the tests below, such as the one for Clear, contain both.
    c.sgr0 = "\033(B\033[m";
    c.bold = "\033[1m";
    c.blink = "\033[5m";
    c.rev = "\033[7m";
    c.op = "\033[39;49m";
    c.setaf = [](int n) { return XtermColour(n, true); };
    c.setab = [](int n) { return XtermColour(n, false); };
    c.smacs = "\033(0";
    c.rmacs = "\033(B";
    c.smam = "\033[?7h";
    c.rmam = "\033[?7l";
    // With bce an erased cell takes the current background, which is what lets a coloured run of
    // blanks be erased rather than written out.
    c.bce = true;
    return c;
}

// tmux: no bce, no ech, the line set by SO/SI, cuu1 as reverse index.
WriterCaps TmuxCaps() {
    WriterCaps c = XtermCaps();
    c.bce = false;
    // An empty function marks a capability the terminal lacks. A run of blanks in the middle of a
    // row then cannot be erased by count.
    c.ech = nullptr;
    // SI at the end makes the reset leave the line set as well, matching rmacs below.
    c.sgr0 = "\033[m\017";
    c.smacs = "\016";
    c.rmacs = "\017";
    c.cuu1 = "\033M";
    return c;
}

// screen: eight colours, no bce.
WriterCaps ScreenCaps() {
    // The colour forms hold only for 0 to 7: 8 would give 38, the prefix of the extended form.
    // This set is therefore paired with ColourMode::Ansi8, where a bright foreground comes out as
    // bold, 0x1E giving 1;33.
    WriterCaps c = TmuxCaps();
    c.setaf = [](int n) { return Csi(30 + n, "m"); };
    c.setab = [](int n) { return Csi(40 + n, "m"); };
    return c;
}

// Little more than cursor addressing: colours in a form that cannot be
// combined, attributes apart from sgr0, and a wrap that scrolls at once.
WriterCaps BareCaps() {
    // Only the fields set here are available, so moves have cup alone to build on. The colon
    // colour forms are the ones the writer has to send one at a time, as the "uncombinable forms"
    // case expects.
    WriterCaps c;
    c.cup = [](int r, int col) { return "\033[" + std::to_string(r + 1) + ";" + std::to_string(col + 1) + "H"; };
    c.sgr0 = "\033[0m";
    c.bold = "\033[1m";
    c.setaf = [](int n) { return "\033[38:5:" + std::to_string(n) + "m"; };
    c.setab = [](int n) { return "\033[48:5:" + std::to_string(n) + "m"; };
    c.rmam = "\033[?7l";
    c.smam = "\033[?7h";
    // Without xenl the cursor leaves the last column as soon as that cell is written. In the
    // bottom right corner that scrolls unless the auto margin is off, hence rmam and smam above.
    c.xenl = false;
    return c;
}

// vt100, its padding taken out: no colours at all.
WriterCaps MonoCaps() {
    // Starts from tmux, so SO/SI, the missing ech and the missing bce come along. Without hpa and
    // vpa, longer moves depend on cup and the relative forms.
    WriterCaps c = TmuxCaps();
    c.setaf = c.setab = nullptr;
    c.op.clear();
    c.hpa = c.vpa = nullptr;
    return c;
}

// The index is the code page byte itself. The string is built with a count of one, so byte 0 is
// passed on as a real character and not as an empty string.
std::array<Glyph, 256> Utf8Glyphs() {
    std::array<Glyph, 256> g;
    for (int b = 0; b < 256; ++b) g[size_t(b)].text = Cp437ToText(std::string(1, char(b)), true);
    return g;
}

// The line-drawing set where the locale is not UTF-8; acsc maps each letter to itself.
std::array<Glyph, 256> AcsGlyphs() {
    // Printable ASCII is tested first and stands for itself. Next come bytes with a line-drawing
    // symbol, stored as the set's letter with acs true, so 0xC9 becomes "l" and 0xCD "q". What
    // remains gets its ASCII fallback, so each of the 256 entries is filled.
    std::array<Glyph, 256> g;
    for (int b = 0; b < 256; ++b) {
        const Cp437Fallback fb = Cp437FallbackOf(uint8_t(b));
        if (b >= 0x20 && b < 0x7F) g[size_t(b)].text = std::string(1, char(b));
        else if (fb.acs != AcsSymbol::None) g[size_t(b)] = {std::string(1, AcsCodeOf(fb.acs)), true, {}};
        else g[size_t(b)].text = std::string(1, fb.ascii);
    }
    return g;
}

// UTF-8, and the line-drawing set's twins beside it.
std::array<Glyph, 256> Utf8LineGlyphs() {
    // text stays the UTF-8 form and line holds the letter that draws the same character in the
    // line-drawing set, for example "a" for 0xB1. A code of zero means no twin and leaves line
    // empty. The writer may send either form.
    std::array<Glyph, 256> g = Utf8Glyphs();
    for (int b = 0; b < 256; ++b)
        if (const char code = AcsCodeOf(Cp437LineSetTwin(uint8_t(b)))) g[size_t(b)].line = std::string(1, code);
    return g;
}

// The count is the number of further copies: a character followed by a repeat of 79 fills 80
// cells. The caps come in by value, so the caller's set is not changed.
WriterCaps WithRepeat(WriterCaps c) {
    c.rep = [](int n) { return Csi(n, "b"); };
    return c;
}

// ---- A terminal that runs the bytes: the judge of what the writer sends ----

struct ModelCell {
    // One whole character, which may be several UTF-8 bytes. The default is a space, so a fresh
    // cell and a cell of the margin compare as blank.
    std::string text = " ";
    bool acs = false;
    Pen pen;
};

// Interprets just the sequences the capability sets above can produce and records anything else in
// faults. It is strict where real terminals differ or would scroll, so that output relying on such
// behaviour fails a test even if the final picture looks right.
class ModelTerminal {
public:
    ModelTerminal(int cols, int rows, bool bce, bool xenl) : cols(cols), rows(rows), bce(bce), xenl(xenl) {
        cells.assign(size_t(cols * rows), ModelCell{});
    }

    // Each branch must advance i, or the loop would not end. State lives in the members, so output
    // may come in several calls, but a sequence or a UTF-8 character must not be split between two
    // of them.
    void Feed(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            const unsigned char ch = static_cast<unsigned char>(s[i]);
            if (ch == 0x1B) {
                i = Escape(s, i);
            } else if (ch == '\b') {
                if (col > 0) --col;
                wrapPending = false;
                ++i;
            } else if (ch == '\r') {
                col = 0;
                wrapPending = false;
                ++i;
            } else if (ch == '\n') {
                Down();
                ++i;
            } else if (ch == 0x0E || ch == 0x0F) {
                // SO turns the shifted set on and SI turns it off; neither moves the cursor nor
                // touches a pending wrap.
                shifted = ch == 0x0E;
                ++i;
            } else if (ch < 0x20) {
                Fail("control " + std::to_string(ch));
                ++i;
            } else {
                // The lead byte gives the length of the character: 0xE2, which starts the medium
                // shade, lies below 0xF0 and so takes three bytes. They go into one cell together.
                size_t n = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
                Print(s.substr(i, n));
                i += n;
            }
        }
    }

    // Column first, then row, while the cells are stored row by row: on 80 columns At(5, 3) is
    // index 3 * 80 + 5 = 245.
    const ModelCell& At(int col, int row) const { return cells[size_t(row * cols + col)]; }
    int cols, rows;
    // Both are 0-based, unlike the cursor position in a Frame.
    int row = 0, col = 0;
    bool wrapPending = false;
    // Faults pile up and the model carries on after them, so a test has to compare this with an
    // empty list; nothing is thrown.
    std::vector<std::string> faults;

private:
    void Fail(const std::string& what) { faults.push_back(what); }
    ModelCell& Cell(int c, int r) { return cells[size_t(r * cols + c)]; }

    void Down() {
        // A line feed on the bottom row is a fault, since scrolling would move the whole picture.
        // The row stays and no content is shifted.
        if (row == rows - 1) Fail("scrolled");
        else ++row;
        wrapPending = false;
    }

    void Print(const std::string& glyph) {
        // The flag is set by the repeat sequence when it leaves the cursor in the still unwritten
        // last column. An escape sequence in between clears it, because Escape resets the flag.
        if (repeatNearMargin) Fail("a character right after a repeat that ended one column before the margin");
        repeatNearMargin = false;
        last = glyph;
        lastWasGlyph = true;
        // The last column was filled earlier and the wrap was put off until now. With the auto
        // margin on, the character goes to column 0 of the next row; if it was switched off in the
        // meantime, it overwrites the last column.
        if (wrapPending) {
            if (!autoMargin) col = cols - 1;
            else {
                col = 0;
                Down();
            }
            wrapPending = false;
        }
        ModelCell& c = Cell(col, row);
        c.text = glyph;
        // The line set can be on in two ways, by SO or by ESC ( 0, depending on the terminal, and
        // either one makes the character a line-drawing one.
        c.acs = shifted || g0Graphics;
        c.pen = pen;
        // In the last column the outcome depends on the mode. With the auto margin off the cursor
        // stays and nothing is pending; with xenl the wrap waits for the next character; without
        // xenl it happens at once, and on the bottom row Down reports a scroll.
        if (col < cols - 1) {
            ++col;
        } else if (autoMargin) {
            if (xenl) wrapPending = true;
            else {
                col = 0;
                Down();
            }
        }
    }

    // Erases from up to but not including to, cut at the right edge, and leaves the cursor alone.
    // Only the background can survive from the pen, and only with bce; -1 is the terminal's own
    // colour.
    void EraseCells(int from, int to) {
        for (int c = from; c < to && c < cols; ++c) {
            ModelCell& cell = Cell(c, row);
            cell = ModelCell{};
            cell.pen.bg = bce ? pen.bg : -1;
        }
    }

    size_t Escape(const std::string& s, size_t i) {
        // Taken before the reset below, so the repeat case can tell whether its sequence directly
        // follows a character. With a colour change in between, afterGlyph is false.
        const bool afterGlyph = lastWasGlyph;
        lastWasGlyph = false;
        repeatNearMargin = false;
        if (i + 1 >= s.size()) {
            Fail("lone ESC");
            return s.size();
        }
        const char next = s[i + 1];
        if (next == '(' && i + 2 < s.size()) {
            // ESC ( 0 turns line drawing on and another final letter, such as B, turns it off. The
            // sequence is three bytes long.
            g0Graphics = s[i + 2] == '0';
            return i + 3;
        }
        if (next == 'M') {
            // Reverse index on the top row would scroll the picture down, so it counts as a fault
            // just as a line feed at the bottom does.
            if (row == 0) Fail("reverse index on the top row");
            else --row;
            wrapPending = false;
            return i + 2;
        }
        if (next != '[') {
            Fail("ESC " + std::string(1, next));
            return i + 2;
        }
        size_t j = i + 2;
        bool privateMode = j < s.size() && s[j] == '?';
        if (privateMode) ++j;
        std::vector<int> params;
        std::string number;
        for (; j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == ':'); ++j) {
            if (s[j] == ';' || s[j] == ':') {
                // An empty parameter counts as 0. Colons separate like semicolons, so 38:5:19 and
                // 38;5;19 both reach Sgr as 38, 5, 19.
                params.push_back(number.empty() ? 0 : std::stoi(number));
                number.clear();
            } else {
                number += s[j];
            }
        }
        // The last number has no separator after it and is added here. As a result params always
        // holds at least one entry, which makes params[0] valid below and turns a bare ESC [ m
        // into a reset.
        params.push_back(number.empty() ? 0 : std::stoi(number));
        if (j >= s.size()) {
            Fail("unfinished CSI");
            return s.size();
        }
        const char final = s[j];
        // A missing or zero parameter takes the default. ESC [ H thus gives 1 and 1, which the
        // case below turns into row 0, column 0.
        auto p = [&](size_t k, int dflt) { return k < params.size() && params[k] ? params[k] : dflt; };
        if (privateMode) {
            if (params[0] == 7 && (final == 'h' || final == 'l')) autoMargin = final == 'h';
            else Fail("CSI ? " + std::to_string(params[0]) + final);
            // Returns before the pending wrap is cleared, so switching the auto margin does not
            // cancel a wrap that is already waiting.
            return j + 1;
        }
        // Of the sequences that get this far, only a change of pen leaves a pending wrap standing;
        // the others end it.
        if (final != 'm') wrapPending = false;
        switch (final) {
        case 'H': row = p(0, 1) - 1; col = p(1, 1) - 1; break;
        case 'G': col = p(0, 1) - 1; break;
        case 'd': row = p(0, 1) - 1; break;
        case 'A': row -= p(0, 1); break;
        case 'B': row += p(0, 1); break;
        case 'C': col += p(0, 1); break;
        case 'D': col -= p(0, 1); break;
        case 'X': EraseCells(col, col + p(0, 1)); break;
        case 'K': EraseCells(col, cols); break;
        case 'b': {
            // Only right after the character it repeats, as the writer promises.
            if (!afterGlyph) Fail("repeat without a character before it");
            const bool acsBefore = shifted || g0Graphics;
            if (acsBefore) Fail("repeat in the line-drawing set");
            // The copies go through Print, so they take the current pen and follow the same margin
            // rules as typed characters.
            for (int k = p(0, 1); k > 0; --k) Print(last);
            // Set after the loop because Print clears it. On 80 columns, one character and a
            // repeat of 78 from column 0 leave the cursor in column 79 with that cell still empty.
            repeatNearMargin = !wrapPending && col == cols - 1;
            return j + 1;
        }
        case 'J':
            // Clears the cells without moving the cursor, which is why the clear string carries
            // its own home. With bce the current background fills the screen, so the pen should be
            // reset first.
            if (params[0] != 2) Fail("ED " + std::to_string(params[0]));
            for (ModelCell& c : cells) c = ModelCell{}, c.pen.bg = bce ? pen.bg : -1;
            break;
        case 'm': Sgr(params); break;
        default: Fail(std::string("CSI ") + final);
        }
        // The moves above may run past the edge. That is reported here first, and then the
        // position is clamped so that later cell accesses stay within the vector.
        if (row < 0 || row >= rows || col < 0 || col >= cols) Fail("cursor off the terminal");
        row = std::clamp(row, 0, rows - 1);
        col = std::clamp(col, 0, cols - 1);
        return j + 1;
    }

    void Sgr(const std::vector<int>& ps) {
        // Parameters act from left to right, which makes 0;38;5;231 a reset followed by a colour.
        // The reverse order would lose the colour.
        for (size_t k = 0; k < ps.size(); ++k) {
            const int v = ps[k];
            if (v == 0) pen = Pen{};
            else if (v == 1) pen.bold = true;
            else if (v == 5) pen.blink = true;
            else if (v == 7) pen.reverse = true;
            else if (v >= 30 && v <= 37) pen.fg = v - 30;
            else if (v >= 40 && v <= 47) pen.bg = v - 40;
            else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
            else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
            else if (v == 39) pen.fg = -1;
            else if (v == 49) pen.bg = -1;
            else if ((v == 38 || v == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
                (v == 38 ? pen.fg : pen.bg) = ps[k + 2];
                // Steps over the two parameters just used. Without it, the 5 in 38;5;19 would be
                // read as blink and the 19 reported as unknown.
                k += 2;
            } else Fail("SGR " + std::to_string(v));
        }
    }

    bool bce, xenl;
    bool autoMargin = true;
    std::string last;
    bool lastWasGlyph = false, repeatNearMargin = false;
    bool shifted = false, g0Graphics = false;
    Pen pen;
    std::vector<ModelCell> cells;
};

// ---- Checking a frame against the model ----

struct Terminal {
    // Also the suffix of the test's name, so it has to be unique and made of letters, digits and
    // underscores, as GoogleTest demands.
    const char* name;
    WriterCaps caps;
    ColourMode mode;
    std::array<Glyph, 256> glyphs;
    int cols, rows;
};

std::string Describe(const ModelCell& c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "'%s'%s fg %d bg %d%s%s%s", c.text.c_str(), c.acs ? " (line set)" : "", c.pen.fg,
                  c.pen.bg, c.pen.bold ? " bold" : "", c.pen.blink ? " blink" : "", c.pen.reverse ? " reverse" : "");
    return buf;
}

// The first cell where the model does not show the frame, or "".
std::string Mismatch(const ModelTerminal& t, const Frame& f, const std::array<CellPen, 256>& pens,
                     const std::array<Glyph, 256>& glyphs, int offX, int offY) {
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.cols; ++c) {
            const ModelCell& got = t.At(c, r);
            // Turns the terminal position into one on the screen. Outside the screen want stays a
            // default cell, so anything drawn or coloured in the margin is a mismatch.
            const int sr = r - offY, sc = c - offX;
            ModelCell want;
            if (sr >= 0 && sr < ScreenRowCount && sc >= 0 && sc < ScreenCols) {
                const Cell& cell = f.cells[sr][sc];
                const CellPen& cp = pens[cell.attr];
                want.pen = cp.pen;
                // A hidden cell keeps its colours but must show a blank, whatever character the
                // frame holds there.
                if (!cp.hidden) {
                    want.text = glyphs[cell.ch].text;
                    want.acs = glyphs[cell.ch].acs;
                }
            }
            // On a blank, foreground and bold cannot be seen, so the writer is free to leave them
            // as they were. Reverse is the exception, because it shows the foreground as the
            // cell's fill.
            const bool blank = want.text == " " && !want.acs && !want.pen.reverse;
            if (sr >= 0 && sr < ScreenRowCount && sc >= 0 && sc < ScreenCols && got.acs && !want.acs) {
                const Glyph& g = glyphs[f.cells[sr][sc].ch];
                if (!pens[f.cells[sr][sc].attr].hidden && !g.line.empty() && got.text == g.line) want = got;
            }
            bool same = got.text == want.text && got.acs == want.acs && got.pen.bg == want.pen.bg &&
                        got.pen.reverse == want.pen.reverse && got.pen.blink == want.pen.blink;
            if (!blank) same = same && got.pen.fg == want.pen.fg && got.pen.bold == want.pen.bold;
            if (!same)
                return "col " + std::to_string(c + 1) + " row " + std::to_string(r + 1) + ": " + Describe(got) +
                       ", wanted " + Describe(want);
        }
    return "";
}

class WriterOnTerminals : public ::testing::TestWithParam<int> {};

// Numbers 0 to 7 have their own case and 8 falls to the default. A new terminal needs a case here
// and a larger upper bound in the INSTANTIATE_TEST_SUITE_P range.
Terminal SetupNumber(int i) {
    switch (i) {
    case 0: return {"xterm", XtermCaps(), ColourMode::Palette256, Utf8Glyphs(), 80, 25};
    case 1: return {"xterm_centred", XtermCaps(), ColourMode::Palette256, Utf8Glyphs(), 84, 28};
    case 2: return {"tmux_line_set", TmuxCaps(), ColourMode::Palette256, AcsGlyphs(), 80, 25};
    case 3: return {"screen_eight_colours", ScreenCaps(), ColourMode::Ansi8, Utf8Glyphs(), 81, 25};
    case 4: return {"bare", BareCaps(), ColourMode::Palette256, Utf8Glyphs(), 80, 25};
    case 5: return {"mono", MonoCaps(), ColourMode::Mono, AcsGlyphs(), 80, 26};
    case 6: return {"xterm_line_set_and_repeats", WithRepeat(XtermCaps()), ColourMode::Palette256, Utf8LineGlyphs(), 80, 25};
    case 7: return {"xterm_line_set_centred", XtermCaps(), ColourMode::Palette256, Utf8LineGlyphs(), 83, 27};
    default: return {"tmux_repeats", WithRepeat(TmuxCaps()), ColourMode::Palette256, Utf8Glyphs(), 80, 25};
    }
}

// Random screens, changed a little or a lot at each step, with the pen and
// the cursor carried from one update to the next: after every update the
// terminal must show exactly the frame, the margins untouched.
TEST_P(WriterOnTerminals, TerminalShowsEveryFrame) {
    Terminal s = SetupNumber(GetParam());
    std::array<CellPen, 256> pens = PensFor(s.mode);
    TerminalWriter w(s.caps, pens, s.glyphs);
    // What the terminal cannot do is not expected of it.
    for (CellPen& p : pens) p.pen.blink = p.pen.blink && !s.caps.blink.empty();
    // An odd remainder goes to the right or the bottom. With an 80 by 25 screen, 84 by 28 gives
    // offsets 2 and 1, while 81 columns give 0 and leave one spare column on the right.
    const int offX = (s.cols - ScreenCols) / 2, offY = (s.rows - ScreenRowCount) / 2;
    w.Place(s.cols, s.rows, offX, offY);
    ModelTerminal t(s.cols, s.rows, s.caps.bce, s.caps.xenl);
    t.Feed(w.Clear());

    // The seed depends only on the terminal's number, so a failing step comes back on the next
    // run. Adding or reordering calls to pick changes all the frames after them.
    std::mt19937 rng(GetParam() * 7919 + 1);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const uint8_t attrs[] = {0x07, 0x1E, 0x71, 0x70, 0x00, 0x17, 0x9F, 0x4F, 0x11, 0x0F, 0x87};
    const uint8_t chars[] = {' ', ' ', ' ', 'A', 'z', '1', 0xC9, 0xCD, 0xB0, 0xB1, 0xB1, 0xC4, 0xDA, 0xDB, 0x82, 0x00, 0xFF, '~'};
    // Mostly one attribute, so that neighbours often share a pen.
    auto cell = [&] { return Cell{chars[pick(sizeof chars)], pick(3) ? uint8_t(0x07) : attrs[pick(sizeof attrs)]}; };

    Frame f;
    for (auto& row : f.cells)
        for (Cell& c : row) c = cell();
    for (int step = 0; step < 300; ++step) {
        // Values 0 to 4 alter cells and 5 goes to the default. There one time in eight forces a
        // full repaint, and otherwise just the cursor may change.
        switch (pick(6)) {
        case 0:  // a few cells
            for (int k = pick(4) + 1; k > 0; --k) f.cells[pick(ScreenRowCount)][pick(ScreenCols)] = cell();
            break;
        case 1: {  // a run of one kind, often blanks
            // The length lies between 1 and ScreenCols - c, so the run ends at the row's edge at
            // the latest: from column 70 of 80 it is 1 to 10 cells.
            const int r = pick(ScreenRowCount), c = pick(ScreenCols), n = pick(ScreenCols - c) + 1;
            const Cell fill{pick(3) ? uint8_t(' ') : chars[pick(sizeof chars)], attrs[pick(sizeof attrs)]};
            for (int k = c; k < c + n; ++k) f.cells[r][k] = fill;
            break;
        }
        case 2:  // a whole row, a text on a bar
            for (Cell& c : f.cells[pick(ScreenRowCount)]) c = Cell{pick(2) ? uint8_t('x') : uint8_t(' '), 0x70};
            break;
        case 3:  // the same attribute byte on other glyphs, or another byte of the same look
            for (int k = 0; k < 20; ++k) f.cells[pick(ScreenRowCount)][pick(ScreenCols)].attr = attrs[pick(sizeof attrs)];
            break;
        case 4:  // the corner cells
            // The bottom right cell matters most: writing it with the auto margin on can scroll
            // the terminal.
            f.cells[0][0] = cell();
            f.cells[ScreenRowCount - 1][ScreenCols - 1] = cell();
            f.cells[ScreenRowCount - 1][0] = cell();
            break;
        default:
            if (pick(8) == 0) {
                w.Forget();  // as after someone else drew: everything again
                t.Feed(w.Clear());
            }
            break;
        }
        const int shape = pick(4);
        f.cursorShape = static_cast<CursorShape>(shape);
        f.cursorCol = pick(ScreenCols + 2);  // out of range is clamped
        f.cursorRow = pick(ScreenRowCount) + 1;

        t.Feed(w.Update(f));
        // Faults are checked before the picture, since a bad sequence is usually the cause of a
        // wrong cell. Both checks stop the test, because state carried over would make later steps
        // fail too.
        ASSERT_EQ(t.faults, std::vector<std::string>{}) << s.name << " step " << step;
        const std::string bad = Mismatch(t, f, pens, s.glyphs, offX, offY);
        ASSERT_EQ(bad, "") << s.name << " step " << step;
        if (f.cursorShape != CursorShape::Hidden) {
            // The frame counts the cursor from 1 and the model from 0. A column of 81 on an
            // 80-column screen is clamped to 80 and expected at offX + 79.
            EXPECT_EQ(t.col, offX + std::clamp(f.cursorCol, 1, ScreenCols) - 1) << s.name << " step " << step;
            EXPECT_EQ(t.row, offY + f.cursorRow - 1) << s.name << " step " << step;
            // A visible cursor in the last column has to be placed there by a move. If it merely
            // rested there after a character, the wrap would still be pending.
            EXPECT_FALSE(t.wrapPending) << s.name << " step " << step;
        }
        // Nothing changed: nothing to send (the cursor is already there).
        ASSERT_EQ(w.Update(f), "") << s.name << " step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, WriterOnTerminals, ::testing::Range(0, 9),
                         [](const auto& info) { return std::string(SetupNumber(info.param).name); });

// ---- What the bytes cost ----

struct Fixture {
    // Draws an empty frame first and drops the bytes, so later updates return only the difference.
    // The hidden cursor keeps the bytes that would bring it back out of the expected strings.
    explicit Fixture(WriterCaps caps = XtermCaps(), ColourMode mode = ColourMode::Palette256)
        : writer(caps, PensFor(mode), Utf8Glyphs()) {
        writer.Place(80, 25, 0, 0);
        f.cursorShape = CursorShape::Hidden;
        writer.Update(f);
    }
    TerminalWriter writer;
    Frame f;
};

TEST(WriterBytes, AClockTickSendsItsDigitOnly) {
    Fixture x;
    for (int c = 0; c < 80; ++c) x.f.cells[23][c] = Cell{' ', 0x71};
    x.f.cells[23][72] = Cell{'0', 0x71};
    x.f.cells[23][73] = Cell{'8', 0x71};
    x.writer.Update(x.f);
    // The pen and the cursor stay as the last update left them.
    x.f.cells[23][73] = Cell{'9', 0x71};
    // The last digit was written in column 73, which left the cursor in column 74; the blanks
    // after it did not move it. One backspace therefore reaches the digit, and two reach the tens
    // below.
    EXPECT_EQ(x.writer.Update(x.f), "\b9");
    x.f.cells[23][72] = Cell{'1', 0x71};
    x.f.cells[23][73] = Cell{'0', 0x71};
    EXPECT_EQ(x.writer.Update(x.f), "\b\b10");
    // With a visible cursor elsewhere: there and back.
    x.f.cells[23][73] = Cell{'1', 0x71};
    // Cells are indexed from 0 but the cursor counts from 1. The digit in cells[23][73] is
    // addressed as 24;74, while cursor 10, 5 is sent unchanged as 5;10.
    x.f.cursorShape = CursorShape::Underline;
    x.f.cursorCol = 10;
    x.f.cursorRow = 5;
    x.writer.Update(x.f);
    x.f.cells[23][73] = Cell{'2', 0x71};
    // The pen comes back with the cursor, ready for the cursor's cell.
    EXPECT_EQ(x.writer.Update(x.f), "\033[24;74H\033[38;5;19;48;5;248m2\033[5;10H\033[38;5;248;48;5;16m");
}

// A key typed into a field right after a tick costs its character alone,
// whether the cursor stands on a letter or on a blank of the field.
TEST(WriterBytes, ATypedCharacterAfterATickIsOneByte) {
    for (const uint8_t under : {uint8_t('x'), uint8_t(' ')}) {
        Fixture x;
        for (int c = 0; c < 80; ++c) x.f.cells[23][c] = Cell{' ', 0x71};
        for (int c = 20; c < 40; ++c) x.f.cells[10][c] = Cell{under, 0x70};
        // Row 11, column 21 is cells[10][20], where the key lands. After the tick the writer has
        // returned there with that cell's pen, and printing the letter moves the cursor to column
        // 22, so neither a move nor a colour is needed.
        x.f.cursorShape = CursorShape::Underline;
        x.f.cursorCol = 21;
        x.f.cursorRow = 11;
        x.writer.Update(x.f);
        x.f.cells[23][73] = Cell{'7', 0x71};  // the tick
        x.writer.Update(x.f);
        x.f.cells[10][20] = Cell{'a', 0x70};  // the key
        x.f.cursorCol = 22;
        EXPECT_EQ(x.writer.Update(x.f), "a") << int(under);
    }
}

// The first X leaves the pen at from and the cursor on the next cell, where the second X goes.
// Whatever precedes that X is thus the pen change alone. Blink and bold are turned off by a reset,
// so the colours have to be sent again after it, as in 0;37;44.
TEST(WriterBytes, ColoursInOneSequenceAndOnlyWhatChanged) {
    struct Case {
        const char* what;
        WriterCaps caps;
        ColourMode mode;
        uint8_t from, to;
        const char* sgr;  // before the 'X'
    } cases[] = {
        {"both colours", XtermCaps(), ColourMode::Palette256, 0x07, 0x1E, "\033[38;5;227;48;5;19m"},
        {"foreground only", XtermCaps(), ColourMode::Palette256, 0x71, 0x70, "\033[38;5;16m"},
        {"background only", XtermCaps(), ColourMode::Palette256, 0x0F, 0x1F, "\033[48;5;19m"},
        {"blink on", XtermCaps(), ColourMode::Palette256, 0x1F, 0x9F, "\033[5m"},
        {"blink off: from plain", XtermCaps(), ColourMode::Palette256, 0x9F, 0x1F, "\033[0;38;5;231;48;5;19m"},
        {"bright as bold", ScreenCaps(), ColourMode::Ansi8, 0x17, 0x1E, "\033[1;33m"},
        {"bold off", ScreenCaps(), ColourMode::Ansi8, 0x1E, 0x17, "\033[0;37;44m"},
        {"grey on black", ScreenCaps(), ColourMode::Ansi8, 0x1E, 0x07, "\033[0;37;40m"},
        {"uncombinable forms one by one", BareCaps(), ColourMode::Palette256, 0x07, 0x1E, "\033[38:5:227m\033[48:5:19m"},
        {"reverse in monochrome", MonoCaps(), ColourMode::Mono, 0x07, 0x70, "\033[7m"},
    };
    for (const Case& c : cases) {
        Fixture x(c.caps, c.mode);
        x.f.cells[3][5] = Cell{'X', c.from};
        x.writer.Update(x.f);
        x.f.cells[3][6] = Cell{'X', c.to};
        EXPECT_EQ(x.writer.Update(x.f), std::string(c.sgr) + "X") << c.what;
    }
}

TEST(WriterBytes, FirstPenStartsFromPlain) {
    TerminalWriter w(XtermCaps(), PensFor(ColourMode::Palette256), Utf8Glyphs());
    w.Place(80, 25, 0, 0);
    Frame f;
    f.cells[0][0] = Cell{'A', 0x1E};
    f.cursorShape = CursorShape::Hidden;
    // No update came before, so pen and position are unknown and both are set from scratch. The
    // check with rfind from position 0 means "starts with"; the rest of the frame follows and is
    // not compared.
    const std::string out = w.Update(f);
    // The line set is unknown too: turned off once.
    EXPECT_EQ(out.rfind("\033[H\033[0;38;5;227;48;5;19m\033(BA", 0), 0u) << testing::PrintToString(out.substr(0, 40));

    // Without the line set in use, sgr0's own part for it does not stop the
    // reset from sharing one sequence.
    WriterCaps utf8 = XtermCaps();
    utf8.smacs.clear();
    TerminalWriter plain(utf8, PensFor(ColourMode::Palette256), Utf8Glyphs());
    plain.Place(80, 25, 0, 0);
    const std::string first = plain.Update(f);
    EXPECT_EQ(first.rfind("\033[H\033[0;38;5;227;48;5;19mA", 0), 0u) << testing::PrintToString(first.substr(0, 40));
}

TEST(WriterBytes, BlanksErasedOnlyWhereTheTerminalFillsWithTheBackground) {
    // A bar of blue blanks over a row of text.
    auto bar = [](Fixture& x, int from, int to) {
        // The text row goes out first and its bytes are dropped, so the returned string covers the
        // bar alone. From 20 to 60 the bar is 40 cells, hence the 40X below.
        for (int c = 0; c < 80; ++c) x.f.cells[10][c] = Cell{'t', 0x07};
        x.writer.Update(x.f);
        for (int c = from; c < to; ++c) x.f.cells[10][c] = Cell{' ', 0x17};
        return x.writer.Update(x.f);
    };
    {
        Fixture x;  // bce: erased, to the end of the row or in the middle
        EXPECT_EQ(bar(x, 20, 80), "\033[11;21H\033[48;5;19m\033[K");
        Fixture y;
        EXPECT_EQ(bar(y, 20, 60), "\033[11;21H\033[48;5;19m\033[40X");
    }
    {
        Fixture x(TmuxCaps());  // no bce: a coloured blank must be written
        const std::string out = bar(x, 20, 80);
        EXPECT_EQ(out, "\033[11;21H\033[48;5;19m" + std::string(60, ' '));
    }
    {
        // No bce, but the terminal's own colours: erasing is safe.
        Fixture x(MonoCaps(), ColourMode::Mono);
        // Text on a reversed bar comes first, so that the blanks after it need a reset to the
        // plain pen before the erase.
        for (int c = 0; c < 80; ++c) x.f.cells[10][c] = Cell{'t', 0x70};
        x.writer.Update(x.f);
        for (int c = 20; c < 80; ++c) x.f.cells[10][c] = Cell{' ', 0x07};
        EXPECT_EQ(x.writer.Update(x.f), "\033[11;21H\033[0m\033[K");
    }
    {
        // Centred in a wider terminal, bce would paint the margin: no el there.
        TerminalWriter w(XtermCaps(), PensFor(ColourMode::Palette256), Utf8Glyphs());
        // The screen covers columns 10 to 89 and leaves ten on each side. An erase to the end of
        // the line would run on to column 99, so the 60 blanks from column 20 to 79 of the screen
        // must be erased by count.
        w.Place(100, 25, 10, 0);
        Frame f;
        f.cursorShape = CursorShape::Hidden;
        for (int c = 0; c < 80; ++c) f.cells[10][c] = Cell{'t', 0x07};
        w.Update(f);
        for (int c = 20; c < 80; ++c) f.cells[10][c] = Cell{' ', 0x17};
        const std::string out = w.Update(f);
        EXPECT_NE(out.find("\033[48;5;19m\033[60X"), std::string::npos) << testing::PrintToString(out);
        EXPECT_EQ(out.find("\033[K"), std::string::npos) << testing::PrintToString(out);
    }
}

TEST(WriterBytes, ShortestMoves) {
    struct Case {
        const char* what;
        // Writing at fromCol leaves the cursor one column further on. From 10 to 12 the cursor
        // stands on 11, and writing the t there again costs one byte; from 10 to 11 in the next
        // row the column already fits and a line feed is enough.
        int fromCol, toCol, toRow;  // from row 6 (0-based 5), after writing at fromCol
        const char* move;
    } cases[] = {
        {"one left", 20, 20, 5, "\b"},
        {"far right", 10, 40, 5, "\033[41G"},
        {"one gap cell written again", 10, 12, 5, "t"},
        {"column 1", 40, 0, 5, "\r"},
        {"next row, same column", 10, 11, 6, "\n"},
        {"far away", 10, 70, 20, "\033[21;71H"},
    };
    for (const Case& c : cases) {
        Fixture x;
        // The row is filled with one letter in one pen, so a gap cell can be written again without
        // changing colours.
        for (int col = 0; col < 80; ++col) x.f.cells[5][col] = Cell{'t', 0x07};
        x.writer.Update(x.f);
        x.f.cells[5][c.fromCol] = Cell{'a', 0x07};
        x.writer.Update(x.f);
        x.f.cells[c.toRow][c.toCol] = Cell{'b', 0x07};
        EXPECT_EQ(x.writer.Update(x.f), std::string(c.move) + "b") << c.what;
    }
}

TEST(WriterBytes, AfterTheLastColumnOnlyAnAbsoluteMove) {
    Fixture x;
    x.f.cells[4][79] = Cell{'e', 0x07};
    // Leaves the cursor at the margin with a wrap pending, a state in which a backspace is not a
    // dependable step. The next cell, column 78, is therefore addressed in full as 5;79.
    x.writer.Update(x.f);
    x.f.cells[4][78] = Cell{'d', 0x07};
    EXPECT_EQ(x.writer.Update(x.f), "\033[5;79Hd");
}

TEST(WriterBytes, ForgetAndClearRepaintEverything) {
    Fixture x;
    x.f.cells[0][0] = Cell{'A', 0x1E};
    x.writer.Update(x.f);
    EXPECT_EQ(x.writer.Update(x.f), "");
    x.writer.Forget();
    const std::string all = x.writer.Update(x.f);
    EXPECT_EQ(all.rfind("\033[H\033[0;38;5;227;48;5;19m\033(BA", 0), 0u) << testing::PrintToString(all.substr(0, 40));
    size_t erased = 0;
    // Counts the erases to the end of the line; the search resumes one byte after each hit.
    for (size_t at = all.find("\033[K"); at != std::string::npos; at = all.find("\033[K", at + 1)) ++erased;
    EXPECT_EQ(erased, 25u);  // every row's blanks again
    // A clear leaves the pen plain and the cursor home: from there, no reset and no move.
    EXPECT_EQ(x.writer.Clear(), "\033(B\033[m\033[H\033[2J");
    const std::string again = x.writer.Update(x.f);
    EXPECT_EQ(again.rfind("\033[38;5;227;48;5;19mA", 0), 0u) << testing::PrintToString(again.substr(0, 40));
}

TEST(WriterBytes, NoticeInTheMiddleOfAPlainTerminal) {
    Fixture x;
    x.f.cells[0][0] = Cell{'A', 0x1E};
    x.writer.Update(x.f);
    // On 40 columns the nine letters start at (40 - 9) / 2 = 15, sent as column 16, and row 10 / 2
    // = 5 is sent as 6. A text of 50 is cut to 40 and starts in column 0, where the clear has
    // already put the cursor, so only the row is set.
    x.writer.Place(40, 10, 0, 0);
    EXPECT_EQ(x.writer.Notice("Too small"), "\033(B\033[m\033[H\033[2J\033[6;16HToo small");
    EXPECT_EQ(x.writer.Notice(std::string(50, 'n')), "\033(B\033[m\033[H\033[2J\033[6d" + std::string(40, 'n'));
}

TEST(WriterBytes, LineSetSwitchedOnlyAtItsEdges) {
    TerminalWriter w(TmuxCaps(), PensFor(ColourMode::Palette256), AcsGlyphs());
    w.Place(80, 25, 0, 0);
    Frame f;
    f.cursorShape = CursorShape::Hidden;
    w.Update(f);
    // Two neighbours from the line set and then a letter: one SO before the first, one SI after
    // the second, nothing in between.
    f.cells[2][10] = Cell{0xC9, 0x07};
    f.cells[2][11] = Cell{0xCD, 0x07};
    f.cells[2][12] = Cell{'A', 0x07};
    EXPECT_EQ(w.Update(f), "\033[3;11H\016lq\017A");
    EXPECT_EQ(w.Plain(), "\033[m\017");
}

// A delay is a number between $< and >, perhaps with a decimal part or the marks * and /, and it
// is cut wherever it stands. A letter in place of the number or a missing > leaves the text as it
// was.
TEST(WriterPadding, DelaysAreTakenOut) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\033[%i%p1%d;%p2%dH$<5>", "\033[%i%p1%d;%p2%dH"},
        {"\033[H\033[J$<50>", "\033[H\033[J"},
        {"$<2*/>\033[K", "\033[K"},
        {"\033[1m$<2.5>", "\033[1m"},
        {"a$<b>c", "a$<b>c"},  // not a delay
        {"$<5", "$<5"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithoutPadding(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace

namespace {

// A row of the medium shade, sent three ways; the model terminal judges each.
TEST(WriterBytes, ShadeRowsThroughTheLineSetOrRepeated) {
    struct Case {
        const char* what;
        WriterCaps caps;
        std::array<Glyph, 256> glyphs;
        int shadeCols;       // then one 'X'
        const char* expect;  // within the output
        // Keeps the shortcut worthwhile: 80 shade characters at three UTF-8 bytes each would take
        // 240 bytes, against one byte per cell in the line set and eight bytes for a character
        // with its repeat.
        size_t atMost;       // bytes for the row
    } cases[] = {
        {"line set", XtermCaps(), Utf8LineGlyphs(), 80, "\033(0aaaaaaaaaa", 90},
        {"repeated up to the margin", WithRepeat(TmuxCaps()), Utf8Glyphs(), 80, "\u2592\033[79b", 20},
        // A repeat never ends one column before the margin: the X goes last.
        {"repeated, then one more cell", WithRepeat(TmuxCaps()), Utf8Glyphs(), 79, "\u2592\033[77b\u2592X", 24},
        {"repeat beats the line set's switches", WithRepeat(XtermCaps()), Utf8LineGlyphs(), 40, "\u2592\033[39bX", 24},
    };
    for (const Case& c : cases) {
        const std::array<CellPen, 256> pens = PensFor(ColourMode::Palette256);
        TerminalWriter w(c.caps, pens, c.glyphs);
        w.Place(80, 25, 0, 0);
        ModelTerminal t(80, 25, c.caps.bce, c.caps.xenl);
        Frame f;
        f.cursorShape = CursorShape::Hidden;
        // The first full drawing also goes to the model, so that model and writer agree before the
        // shaded row is sent.
        t.Feed(w.Update(f));
        for (int col = 0; col < c.shadeCols; ++col) f.cells[3][col] = Cell{0xB1, 0x07};
        // With 79 shades the X falls in the last column. One character plus 77 copies fill 78
        // cells, a separate shade fills the 79th, and only then comes the X; with 40 shades the
        // margin is far off and the repeat covers them all.
        if (c.shadeCols < 80) f.cells[3][c.shadeCols] = Cell{'X', 0x07};
        const std::string out = w.Update(f);
        t.Feed(out);
        EXPECT_EQ(t.faults, std::vector<std::string>{}) << c.what;
        EXPECT_EQ(Mismatch(t, f, pens, c.glyphs, 0, 0), "") << c.what;
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << " " << testing::PrintToString(out);
        EXPECT_LE(out.size(), c.atMost) << c.what << " " << testing::PrintToString(out);
    }
}

}  // namespace
