#include "terminal/writer.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

enum ParamCap { Hpa, Vpa, Cuf, Cub, Cud, Cuu, Ech, Rep, ParamCaps };
// Counts and positions up to a little past 80 x 25 (a larger terminal
// centres the screen): beyond, each is worked out when needed.
constexpr int CachedParams = 128;
constexpr int CachedColours = 256;
constexpr int MaxRepeat = 8;  // cuf1, cub1 ... strung together at most so often
constexpr int MaxGap = 8;     // unchanged cells written again instead of a move, at most

// The parameters of a standard CSI ... m string, so that several can share
// one sequence; nullopt for any other form.
std::optional<std::string> SgrParams(const std::string& s) {
    if (s.size() < 3 || s.compare(0, 2, "\033[") != 0 || s.back() != 'm') return std::nullopt;
    const std::string inner = s.substr(2, s.size() - 3);
    for (char ch : inner)
        if (!(ch >= '0' && ch <= '9') && ch != ';') return std::nullopt;
    return inner.empty() ? std::string("0") : inner;
}

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The shorter of two ways; nothing, or an empty string, is no way at all.
void Keep(std::optional<std::string>& best, std::optional<std::string> candidate) {
    if (candidate && !candidate->empty() && (!best || candidate->size() < best->size())) best = std::move(candidate);
}

}  // namespace

std::string WithoutPadding(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const size_t end = s.find('>', i + 2);
            if (end != std::string_view::npos) {
                // Only a delay: digits, a point, '*' and '/'.
                const std::string_view inner = s.substr(i + 2, end - i - 2);
                const bool delay = !inner.empty() && inner.find_first_not_of("0123456789.*/") == std::string_view::npos;
                if (delay) {
                    i = end;
                    continue;
                }
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

TerminalWriter::TerminalWriter(WriterCaps c, const std::array<CellPen, 256>& p, const std::array<Glyph, 256>& g)
    : caps(std::move(c)), pens(p), glyphs(g) {
    std::string rest = caps.sgr0;
    if (!caps.rmacs.empty()) {
        if (const size_t at = rest.find(caps.rmacs); at != std::string::npos) {
            rest.erase(at, caps.rmacs.size());
            sgr0LeavesAcs = true;
        }
    }
    sgr0Standard = rest == "\033[m" || rest == "\033[0m";
    opStandard = caps.op == "\033[39;49m";
    boldParam = SgrParams(caps.bold).value_or("");
    blinkParam = SgrParams(caps.blink).value_or("");
    revParam = SgrParams(caps.rev).value_or("");

    // What the terminal cannot show is not asked of it, or the pen would
    // never match and every cell would carry a change.
    for (CellPen& cp : pens) {
        Pen& q = cp.pen;
        if (caps.sgr0.empty()) q = Pen{};  // nothing could be turned off again
        if (caps.bold.empty()) q.bold = false;
        if (caps.blink.empty()) q.blink = false;
        if (caps.rev.empty()) q.reverse = false;
        if (!caps.setaf) q.fg = -1;
        if (!caps.setab) q.bg = -1;
    }
    Forget();
}

void TerminalWriter::Place(int cols, int rows, int x, int y) {
    termCols = cols;
    termRows = rows;
    offX = x;
    offY = y;
    Forget();
}

void TerminalWriter::Forget() {
    for (auto& row : shown)
        for (Shown& s : row) s.known = false;
    cursorKnown = false;
    penKnown = false;
    // Without the line-drawing set it is never on.
    acsKnown = caps.smacs.empty() || caps.rmacs.empty();
    acsOn = false;
}

void TerminalWriter::UseRepeat(WriterCaps::Param1 rep) {
    caps.rep = std::move(rep);
    cache[Rep].clear();
}

// ---- Cells ----------------------------------------------------------------

const Glyph& TerminalWriter::GlyphOf(const Cell& c) const { return pens[c.attr].hidden ? blankGlyph : glyphs[c.ch]; }

bool TerminalWriter::IsBlank(const Cell& c) const {
    const Glyph& g = GlyphOf(c);
    return !g.acs && g.text == " ";
}

bool TerminalWriter::LooksAlike(const Cell& a, const Cell& b) const {
    if (a == b) return true;
    const Pen& pa = pens[a.attr].pen;
    const Pen& pb = pens[b.attr].pen;
    if (IsBlank(a) && IsBlank(b)) {
        // A blank shows no foreground, unless reversed.
        if (pa.bg != pb.bg || pa.blink != pb.blink || pa.reverse != pb.reverse) return false;
        return !pa.reverse || (pa.fg == pb.fg && pa.bold == pb.bold);
    }
    const Glyph& ga = GlyphOf(a);
    const Glyph& gb = GlyphOf(b);
    return ga.text == gb.text && ga.acs == gb.acs && pa == pb;
}

bool TerminalWriter::Changed(const Frame& f, int r, int c) const {
    return !shown[r][c].known || !LooksAlike(shown[r][c].cell, f.cells[r][c]);
}

// ---- Cursor motion ----------------------------------------------------------

std::string TerminalWriter::Param(int which, int n) {
    static const WriterCaps::Param1 WriterCaps::*const Members[ParamCaps] = {
        &WriterCaps::hpa, &WriterCaps::vpa, &WriterCaps::cuf, &WriterCaps::cub,
        &WriterCaps::cud, &WriterCaps::cuu, &WriterCaps::ech, &WriterCaps::rep,
    };
    const WriterCaps::Param1& f = caps.*Members[which];
    if (!f || n < 0) return {};
    if (n >= CachedParams) return f(n);
    std::vector<std::string>& c = cache[which];
    if (c.size() <= static_cast<size_t>(n)) c.resize(static_cast<size_t>(n) + 1);
    std::string& s = c[static_cast<size_t>(n)];
    if (s.empty()) s = f(n);
    return s;
}

// Cells from fromCol up to toCol (terminal columns, on row) written again as
// they are: shorter than a move for a gap of a cell or two.
std::optional<std::string> TerminalWriter::GapText(int row, int fromCol, int toCol) {
    if (!penKnown || !acsKnown) return std::nullopt;
    const int r = row - offY;
    if (r < 0 || r >= ScreenRowCount) return std::nullopt;
    std::string text;
    for (int tc = fromCol; tc < toCol; ++tc) {
        const int c = tc - offX;
        if (c < 0 || c >= ScreenCols || !shown[r][c].known) return std::nullopt;
        const Cell& cell = shown[r][c].cell;
        const Glyph& g = GlyphOf(cell);
        if (!PenFits(cell)) return std::nullopt;
        if (g.acs || !acsOn) {
            if (g.acs != acsOn) return std::nullopt;
            text += g.text;
        } else {
            if (g.line.empty()) return std::nullopt;
            text += g.line;
        }
    }
    return text;
}

// The shortest move along one axis to position to, delta cells from the
// cursor: the absolute move, one-cell moves strung together, or the
// relative move; "" for none needed, nothing when the terminal has no way.
std::optional<std::string> TerminalWriter::AxisMove(int absolute, int to, int delta, const std::string& forward1,
                                                    const std::string& back1, int forward, int back) {
    if (delta == 0) return "";
    std::optional<std::string> best;
    Keep(best, Param(absolute, to));
    const std::string& one = delta > 0 ? forward1 : back1;
    if (!one.empty() && std::abs(delta) <= MaxRepeat) Keep(best, Repeat(one, std::abs(delta)));
    Keep(best, Param(delta > 0 ? forward : back, std::abs(delta)));
    return best;
}

std::string TerminalWriter::MoveText(int row, int col) {
    std::optional<std::string> best;
    if (caps.cup) Keep(best, caps.cup(row, col));
    if (row == 0 && col == 0 && !caps.home.empty()) Keep(best, caps.home);
    if (!cursorKnown) return best.value_or("");

    const std::optional<std::string> rowPart =
        AxisMove(Vpa, row, row - cursorRow, caps.cud1, caps.cuu1, Cud, Cuu);
    const int dc = col - cursorCol;
    std::optional<std::string> colPart = AxisMove(Hpa, col, dc, caps.cuf1, caps.cub1, Cuf, Cub);
    if (dc != 0) {
        if (!caps.cr.empty()) {
            if (col == 0) Keep(colPart, caps.cr);
            else if (std::string cuf = Param(Cuf, col); !cuf.empty()) Keep(colPart, caps.cr + cuf);
        }
        // After a vertical move the column is the same: the gap is on the new row.
        if (dc > 0 && dc <= MaxGap) Keep(colPart, GapText(row, cursorCol, col));
    }
    if (rowPart && colPart) Keep(best, *rowPart + *colPart);
    return best.value_or("");
}

void TerminalWriter::MoveTo(int r, int c) {
    const int row = offY + r, col = offX + c;
    if (cursorKnown && cursorRow == row && cursorCol == col) return;
    out += MoveText(row, col);
    cursorKnown = true;
    cursorRow = row;
    cursorCol = col;
}

// ---- Colours and attributes ------------------------------------------------

bool TerminalWriter::PenFits(const Cell& c, bool exact) const {
    if (!penKnown) return false;
    const Pen& want = pens[c.attr].pen;
    if (!exact && IsBlank(c) && !want.reverse)
        return pen.bg == want.bg && pen.blink == want.blink && pen.reverse == want.reverse;
    return pen == want;
}

std::optional<TerminalWriter::Piece> TerminalWriter::ColourPiece(int colour, bool fg) {
    if (colour < 0) {
        if (!opStandard) return std::nullopt;
        return Piece{true, fg ? "39" : "49"};
    }
    auto make = [&]() -> std::optional<Piece> {
        const WriterCaps::Param1& f = fg ? caps.setaf : caps.setab;
        const std::string s = f ? f(colour) : std::string();
        if (s.empty()) return std::nullopt;
        if (std::optional<std::string> p = SgrParams(s)) return Piece{true, *p};
        return Piece{false, s};
    };
    // A direct-colour terminal's numbers are RGB values: those are not kept.
    if (colour >= CachedColours) return make();
    std::vector<MadeColour>& made = colours[fg ? 0 : 1];
    if (made.size() <= static_cast<size_t>(colour)) made.resize(static_cast<size_t>(colour) + 1);
    MadeColour& m = made[static_cast<size_t>(colour)];
    if (!m.made) {
        m.made = true;
        m.piece = make();
    }
    return m.piece;
}

std::string TerminalWriter::Render(const std::vector<Piece>& pieces) {
    std::string s;
    bool open = false;
    for (const Piece& p : pieces) {
        if (p.param) {
            s += open ? ";" : "\033[";
            s += p.text;
            open = true;
        } else {
            if (open) s += 'm';
            open = false;
            s += p.text;
        }
    }
    if (open) s += 'm';
    return s;
}

void TerminalWriter::SetPen(const Cell& c, bool exact) {
    // A blank whose background the pen has needs nothing; one that needs a
    // change gets its whole pen, ready for text of its colours after it.
    if (PenFits(c, exact)) return;
    // The way from one pen to another never changes: worked out once (it
    // was most of a full frame's work), then taken from here.
    auto packed = [](const Pen& p) {
        return static_cast<uint64_t>(p.fg + 1) << 28 | static_cast<uint64_t>(p.bg + 1) << 3 | p.bold << 2 |
               p.blink << 1 | static_cast<uint64_t>(p.reverse);
    };
    const uint64_t key = (penKnown ? packed(pen) << 9 | 1u << 8 : 0) | c.attr;
    auto found = penSteps.find(key);
    if (found == penSteps.end()) found = penSteps.emplace(key, MakePenStep(pens[c.attr].pen)).first;
    const PenStep& step = found->second;
    out += step.bytes;
    pen = step.pen;
    penKnown = true;
    if (step.resets && !sgr0Standard && sgr0LeavesAcs) {
        acsKnown = true;
        acsOn = false;
    }
}

TerminalWriter::PenStep TerminalWriter::MakePenStep(const Pen& want) {
    auto attr = [](const std::string& param, const std::string& cap) {
        return param.empty() ? Piece{false, cap} : Piece{true, param};
    };

    // Only what differs, when nothing has to be turned off.
    std::optional<std::string> step;
    Pen stepPen = pen;
    if (penKnown) {
        std::vector<Piece> pieces;
        bool ok = true;
        auto turnOn = [&](bool wanted, bool& has, const std::string& param, const std::string& cap) {
            if (wanted == has) return;
            if (!wanted) ok = false;  // only a reset turns it off
            else pieces.push_back(attr(param, cap));
            has = wanted;
        };
        turnOn(want.bold, stepPen.bold, boldParam, caps.bold);
        turnOn(want.blink, stepPen.blink, blinkParam, caps.blink);
        turnOn(want.reverse, stepPen.reverse, revParam, caps.rev);
        auto colour = [&](int wanted, int& has, bool fg) {
            if (wanted == has) return;
            if (std::optional<Piece> p = ColourPiece(wanted, fg)) pieces.push_back(*p);
            else ok = false;
            has = wanted;
        };
        colour(want.fg, stepPen.fg, true);
        colour(want.bg, stepPen.bg, false);
        if (ok) step = Render(pieces);
    }

    // Or everything from plain.
    std::vector<Piece> pieces{sgr0Standard ? Piece{true, "0"} : Piece{false, caps.sgr0}};
    if (want.bold) pieces.push_back(attr(boldParam, caps.bold));
    if (want.blink) pieces.push_back(attr(blinkParam, caps.blink));
    if (want.reverse) pieces.push_back(attr(revParam, caps.rev));
    if (want.fg >= 0)
        if (std::optional<Piece> p = ColourPiece(want.fg, true)) pieces.push_back(*p);
    if (want.bg >= 0)
        if (std::optional<Piece> p = ColourPiece(want.bg, false)) pieces.push_back(*p);
    std::string reset = Render(pieces);

    if (step && step->size() <= reset.size()) return {std::move(*step), stepPen, false};
    return {std::move(reset), want, true};
}

void TerminalWriter::SetAcs(bool on) {
    if (acsKnown && acsOn == on) return;
    out += on ? caps.smacs : caps.rmacs;
    acsKnown = true;
    acsOn = on;
}

// ---- Writing ----------------------------------------------------------------

// Whether the cell goes out in the line-drawing set: where it can only go so,
// where the set is on already, or where the run of such cells it starts saves
// more than switching the set on and off again costs.
bool TerminalWriter::LineFormFor(const Frame& f, int r, int c) const {
    const Glyph& g = GlyphOf(f.cells[r][c]);
    if (g.acs) return true;
    if (g.line.empty()) return false;
    if (acsKnown && acsOn) return true;
    const size_t cost = caps.smacs.size() + caps.rmacs.size();
    size_t saved = 0;
    for (int k = c; k < ScreenCols && Changed(f, r, k); ++k) {
        const Glyph& next = GlyphOf(f.cells[r][k]);
        if (next.line.empty()) break;
        // A run the terminal repeats costs the same either way from there.
        if (k > c && caps.rep && LooksAlike(f.cells[r][k], f.cells[r][k - 1])) break;
        saved += next.text.size() - next.line.size();
        if (saved > cost) return true;
    }
    return false;
}

void TerminalWriter::Put(int r, int c, const Cell& cell, bool lineForm) {
    const Glyph& g = GlyphOf(cell);
    const std::string_view text = lineForm && !g.acs ? g.line : g.text;
    const bool lastCol = offX + c == termCols - 1;
    const bool corner = lastCol && offY + r == termRows - 1;
    shown[r][c] = {cell, true};
    if (corner && caps.am && !caps.xenl) {
        // The terminal would scroll at once: write it with the margin off,
        // or leave it.
        if (caps.rmam.empty() || caps.smam.empty()) return;
        SetPen(cell);
        SetAcs(lineForm);
        out += caps.rmam;
        out += text;
        out += caps.smam;
        cursorKnown = false;
        return;
    }
    SetPen(cell);
    SetAcs(lineForm);
    out += text;
    // Past the last column the terminal holds a pending wrap, or has
    // wrapped: only an absolute move is safe from there.
    if (lastCol) cursorKnown = false;
    else ++cursorCol;
}

bool TerminalWriter::Erase(const Frame& f, int r, int& c) {
    const Cell& first = f.cells[r][c];
    if (!IsBlank(first)) return false;
    const Pen& want = pens[first.attr].pen;
    if (want.reverse || want.blink) return false;
    // Without bce the terminal erases in its own colours.
    if (!caps.bce && want.bg != -1) return false;

    auto sameBlank = [&](const Cell& cell) {
        const Pen& p = pens[cell.attr].pen;
        return IsBlank(cell) && !p.reverse && !p.blink && p.bg == want.bg;
    };
    int end = c;
    while (end < ScreenCols && sameBlank(f.cells[r][end])) ++end;
    int last = c;
    for (int k = c; k < end; ++k)
        if (Changed(f, r, k)) last = k;
    bool more = false;
    for (int k = end; k < ScreenCols && !more; ++k) more = Changed(f, r, k);
    const int n = last - c + 1;

    // Erasing leaves the cursor where it was; spaces take it along.
    std::optional<std::string> how;
    int erased = 0;
    size_t cost = static_cast<size_t>(n);
    const bool toRowEnd = end == ScreenCols && (offX + ScreenCols == termCols || want.bg == -1);
    if (toRowEnd && !caps.el.empty() && caps.el.size() < cost) {
        how = caps.el;
        cost = caps.el.size();
        erased = ScreenCols - c;
    }
    if (std::string ech = Param(Ech, n); !ech.empty()) {
        const size_t skip = more ? std::max<size_t>(Param(Cuf, n).size(), 1) : 0;
        if (ech.size() + skip < cost) {
            how = ech;
            cost = ech.size() + skip;
            erased = n;
        }
    }
    if (!how) return false;
    MoveTo(r, c);
    SetPen(first);
    out += *how;
    for (int k = c; k < c + erased; ++k) shown[r][k] = {f.cells[r][k], true};
    c += erased;
    return true;
}

// Cells from c on that look like the one at c, up to the last of them that
// changed; never the terminal's bottom-right cell, which Put alone writes.
size_t TerminalWriter::RunLength(const Frame& f, int r, int c) const {
    const Cell& first = f.cells[r][c];
    int end = c;
    int last = c;
    while (end < ScreenCols && LooksAlike(f.cells[r][end], first)) {
        if (offY + r == termRows - 1 && offX + end == termCols - 1) break;
        if (Changed(f, r, end)) last = end;
        ++end;
    }
    // Some terminals (libvterm) wrap the next character too soon after a
    // repeat that ends one column before the margin: end one sooner.
    if (offX + last == termCols - 2 && last > c) --last;
    return end == c ? 0 : static_cast<size_t>(last - c + 1);
}

// Whether writing the cell at c once and having the terminal repeat it is
// shorter than writing the run out; n is the run's length.
bool TerminalWriter::RepeatWorthy(const Frame& f, int r, int c, size_t& n) {
    if (!caps.rep) return false;
    const Glyph& g = GlyphOf(f.cells[r][c]);
    if (g.acs) return false;  // repeats only what was shown to repeat: text
    n = RunLength(f, r, c);
    if (n < 2) return false;
    const std::string more = Param(Rep, static_cast<int>(n - 1));
    if (more.empty()) return false;
    const bool line = LineFormFor(f, r, c);
    const size_t asIs = n * (line ? g.line.size() : g.text.size());
    const size_t off = acsKnown && !acsOn ? 0 : caps.rmacs.size();
    return off + g.text.size() + more.size() < asIs;
}

bool TerminalWriter::RepeatRun(const Frame& f, int r, int& c) {
    size_t n = 0;
    if (!RepeatWorthy(f, r, c, n)) return false;
    const Cell& first = f.cells[r][c];
    MoveTo(r, c);
    SetPen(first);
    SetAcs(false);
    out += GlyphOf(first).text;
    out += Param(Rep, static_cast<int>(n - 1));
    for (size_t k = 0; k < n; ++k) shown[r][c + static_cast<int>(k)] = {f.cells[r][c + static_cast<int>(k)], true};
    c += static_cast<int>(n);
    // Up to the last column the terminal holds a pending wrap.
    if (offX + c - 1 == termCols - 1) cursorKnown = false;
    else cursorCol += static_cast<int>(n);
    return true;
}

std::string TerminalWriter::Update(const Frame& f) {
    out.clear();
    for (int r = 0; r < ScreenRowCount; ++r) {
        int c = 0;
        while (c < ScreenCols) {
            if (!Changed(f, r, c)) {
                ++c;
                continue;
            }
            if (Erase(f, r, c)) continue;
            if (RepeatRun(f, r, c)) continue;
            const bool line = LineFormFor(f, r, c);
            MoveTo(r, c);
            Put(r, c, f.cells[r][c], line);
            ++c;
        }
    }
    if (f.cursorShape != CursorShape::Hidden) {
        const int row = std::clamp(f.cursorRow, 1, ScreenRowCount) - 1;
        const int col = std::clamp(f.cursorCol, 1, ScreenCols) - 1;
        MoveTo(row, col);
        // What is typed next goes to the cursor's cell: leave the pen and the
        // character set ready for it, so that a key costs its character alone
        // even after the clock wrote elsewhere in other colours.
        const Cell& at = f.cells[row][col];
        if (!GlyphOf(at).acs) SetAcs(false);
        SetPen(at, true);
    }
    std::string result;
    result.swap(out);
    return result;
}

std::string TerminalWriter::Plain() {
    out.clear();
    out += caps.sgr0;
    pen = Pen{};
    penKnown = true;
    if (!sgr0LeavesAcs && !caps.rmacs.empty() && !(acsKnown && !acsOn)) out += caps.rmacs;
    acsKnown = true;
    acsOn = false;
    std::string result;
    result.swap(out);
    return result;
}

std::string TerminalWriter::Clear() {
    // The pen goes first: with bce the terminal would wipe in its background.
    std::string s = Plain();
    for (auto& row : shown)
        for (Shown& cell : row) cell.known = false;
    s += caps.clear;
    cursorKnown = !caps.clear.empty();  // clear also homes the cursor
    cursorRow = cursorCol = 0;
    return s;
}

std::string TerminalWriter::Notice(std::string_view text) {
    std::string s = Clear();
    const int len = std::min<int>(static_cast<int>(text.size()), termCols);
    const int row = termRows / 2, col = std::max(0, (termCols - len) / 2);
    if (!(cursorKnown && cursorRow == row && cursorCol == col)) s += MoveText(row, col);
    s.append(text.substr(0, static_cast<size_t>(len)));
    cursorKnown = false;
    return s;
}
