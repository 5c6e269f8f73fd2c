/*
 * Turns facts about a terminal into the tables a writer needs: colour pairs, a pen for each
 * attribute byte and a glyph for each character byte. ChooseColourMode comes first, and its mode
 * must go unchanged to ColourPairs, LookOf and PensFor, because the pair numbers set up by one are
 * looked up by the others. The rest fills in simple parameterised strings and picks cursor reports
 * out of input. Nothing is remembered between calls; TakeCursorReport alone alters its argument.
 */
#include "terminal/caps.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "pc/cp437.h"

namespace {

// xterm-256 entries nearest the PC's colours, skipping 0..15, which follow
// the user's theme.
constexpr int Palette256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// The PC's own colours. Black is not 0: a direct-colour terminal sends values
// below 8 as the theme's ANSI colours.
constexpr int Rgb[16] = {
    0x010101, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// PC order (blue, green, cyan, red ...) to ANSI order (red, green, yellow, blue ...).
constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Brightness of each PC colour, to tell which of two is the lighter on a
// monochrome terminal.
constexpr int Luma[16] = {0, 19, 100, 119, 51, 70, 101, 170, 85, 114, 180, 199, 126, 145, 236, 255};

// 2 to the power 24: one colour for each 24-bit RGB value.
constexpr int DirectColours = 0x1000000;
constexpr int FullPairs = 16 * 8;

// Takes a foreground of 0 to 15 and a background of 0 to 7 and gives 1 to 128, leaving pair 0
// alone. Yellow (14) on blue (1) is 1 + 16 + 14 = 31.
int FullPair(int fg, int bg) { return 1 + bg * 16 + fg; }

// Both colours are 0 to 7 here. The two special cases swap numbers 0 and 7, so the 64 combinations
// still fill 0 to 63 without a clash.
int Ansi8Pair(int fg, int bg) {
    if (fg == 7 && bg == 0) return 0;
    if (fg == 0 && bg == 0) return 7;  // the number light grey on black left free
    return bg * 8 + fg;
}

}  // namespace

ColourMode ChooseColourMode(const ColourSupport& s) {
    if (!s.hasColours || s.colours < 8) return ColourMode::Mono;
    // More than, not at least: pairs 1 to 128 and the untouched pair 0 make 129. A terminal with
    // 256 colours but only 64 pairs therefore drops to Ansi8.
    if (s.pairs > FullPairs) {
        if (s.colours >= DirectColours) return ColourMode::Direct;
        if (s.colours >= 256) return ColourMode::Palette256;
        if (s.colours >= 16) return ColourMode::Ansi16;
    }
    return s.pairs >= 64 ? ColourMode::Ansi8 : ColourMode::Mono;
}

bool PairZeroIsGreyOnBlack(ColourMode mode) { return mode == ColourMode::Ansi8; }

std::vector<PairSpec> ColourPairs(ColourMode mode) {
    std::vector<PairSpec> pairs;
    switch (mode) {
    case ColourMode::Mono: break;
    case ColourMode::Ansi8:
        // Lists 63 pairs: light grey on black has number 0 and is left out, which callers learn
        // from PairZeroIsGreyOnBlack.
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (int p = Ansi8Pair(fg, bg); p != 0) pairs.push_back({p, Ansi[fg], Ansi[bg]});
        break;
    case ColourMode::Ansi16:
    case ColourMode::Palette256:
    case ColourMode::Direct:
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg) {
                PairSpec p{FullPair(fg, bg), 0, 0};
                if (mode == ColourMode::Ansi16) {
                    // The low three bits change order and bit 3 stays as the bright bit: PC light
                    // blue, 9, becomes 4 + 8 = 12.
                    p.fg = Ansi[fg & 7] + (fg & 8);
                    p.bg = Ansi[bg];
                } else if (mode == ColourMode::Palette256) {
                    p.fg = Palette256[fg];
                    p.bg = Palette256[bg];
                } else {
                    p.fg = Rgb[fg];
                    p.bg = Rgb[bg];
                }
                pairs.push_back(p);
            }
        break;
    }
    return pairs;
}

// Each maximum is taken by itself, so the result need not be a pair in the list. Palette256 gives
// 128, 248 and 248, though pair 128 itself has foreground 231.
PairSpec HighestPair(ColourMode mode) {
    PairSpec highest{0, 0, 0};
    for (const PairSpec& p : ColourPairs(mode)) {
        highest.pair = std::max(highest.pair, p.pair);
        highest.fg = std::max(highest.fg, p.fg);
        highest.bg = std::max(highest.bg, p.bg);
    }
    return highest;
}

CellLook LookOf(uint8_t attr, ColourMode mode) {
    const int fg = attr & 0x0F;
    // Three bits only, since bit 7 is blink: 0x9F is white (15) on blue (1), blinking.
    const int bg = (attr >> 4) & 0x07;
    CellLook look;
    look.blink = (attr & 0x80) != 0;
    switch (mode) {
    case ColourMode::Mono:
        // Without colours, equal ones would turn hidden text visible, so the cell is marked blank.
        // Otherwise a lighter background means reverse, and bold is then not set: 0x78 compares
        // 170 with 85 and is only reversed.
        if (fg == bg) {
            look.blank = true;
        } else if (Luma[bg] > Luma[fg]) {
            look.reverse = true;
        } else {
            look.bold = fg >= 8;
        }
        break;
    case ColourMode::Ansi8:
        // The bright bit moves into bold: 0x1E becomes pair 1 * 8 + 6 = 14 with bold on.
        look.pair = Ansi8Pair(fg & 7, bg);
        look.bold = fg >= 8;
        break;
    case ColourMode::Ansi16:
    case ColourMode::Palette256:
    case ColourMode::Direct:
        look.pair = FullPair(fg, bg);
        break;
    }
    return look;
}

std::array<CellPen, 256> PensFor(ColourMode mode) {
    // Indexed by pair number, 0 to 128. Entries no pair fills stay -1, as pair 0 does in Mono,
    // where each look uses it.
    int fg[FullPairs + 1], bg[FullPairs + 1];
    std::fill(std::begin(fg), std::end(fg), -1);
    std::fill(std::begin(bg), std::end(bg), -1);
    for (const PairSpec& p : ColourPairs(mode)) {
        fg[p.pair] = p.fg;
        bg[p.pair] = p.bg;
    }
    // ColourPairs leaves pair 0 out, so without this light grey on black would get the terminal's
    // own colours.
    if (PairZeroIsGreyOnBlack(mode)) {
        fg[0] = Ansi[7];
        bg[0] = Ansi[0];
    }
    std::array<CellPen, 256> pens{};
    for (int a = 0; a < 256; ++a) {
        const CellLook look = LookOf(static_cast<uint8_t>(a), mode);
        CellPen& cp = pens[static_cast<size_t>(a)];
        cp.pen.fg = fg[look.pair];
        cp.pen.bg = bg[look.pair];
        cp.pen.bold = look.bold;
        cp.pen.blink = look.blink;
        cp.pen.reverse = look.reverse;
        cp.hidden = look.blank;
    }
    return pens;
}

// Reads the string from left to right, each helper cutting off what it accepted. ESC [
// %i%p1%d;%p2%dH gives before = ESC [, plusOne, between = ";", count 2 and after = "H".
std::optional<PlainNumbers> PlainNumberForm(std::string_view cap) {
    PlainNumbers form;
    auto take = [&](std::string_view prefix) {
        if (!cap.starts_with(prefix)) return false;
        cap.remove_prefix(prefix.size());
        return true;
    };
    // Text up to the next directive, none of which may be anything else.
    auto text = [&](std::string& into) {
        const size_t at = std::min(cap.find('%'), cap.size());
        into = std::string(cap.substr(0, at));
        cap.remove_prefix(at);
        // "$<" opens a padding delay, which must not be sent as text, so the form is refused.
        return into.find("$<") == std::string::npos;
    };
    if (!text(form.before)) return std::nullopt;
    form.plusOne = take("%i");
    if (!take("%p1%d") || !text(form.between)) return std::nullopt;
    if (take("%p2%d")) {
        form.count = 2;
        if (!text(form.after)) return std::nullopt;
    } else {
        // With one number, the text read as between is really the ending; Fill uses between only
        // when count is 2.
        form.after = std::move(form.between);
        form.between.clear();
    }
    // Text stops only at a '%', so whatever is left is a directive this form does not cover.
    if (!cap.empty()) return std::nullopt;
    return form;
}

// For the form traced above, 4 and 9 give ESC [5;10H. With count 1, second is ignored.
std::string Fill(const PlainNumbers& form, int first, int second) {
    const int add = form.plusOne ? 1 : 0;
    std::string s = form.before + std::to_string(first + add);
    if (form.count == 2) s += form.between + std::to_string(second + add);
    return s + form.after;
}

bool LineSetInUtf8(const LineSetFacts& f) {
    if (f.noUtf8Acs) {
        const char* s = f.noUtf8Acs->c_str();
        char* end = nullptr;
        const long n = std::strtol(s, &end, 10);
        // The whole value must be a number. "1" gives false; "0", an empty value and "yes" give
        // true, and in each case U8 and TERM are no longer looked at.
        const bool number = *s != '\0' && *end == '\0';
        return !number || n == 0;
    }
    if (f.u8 >= 0) return f.u8 == 0;
    if (f.term.find("linux") != std::string::npos) return false;
    // Both must name screen: a TERM of "screen" without such a TERMCAP still gives true.
    if (f.term.find("screen") != std::string::npos && f.termcap && f.termcap->find("screen") != std::string::npos)
        return false;
    return true;
}

std::array<Glyph, 256> ChooseGlyphs(const GlyphFacts& facts) {
    auto acsLetter = [&](AcsSymbol symbol) -> char {
        const char code = AcsCodeOf(symbol);
        if (code == 0) return 0;
        // acsc is a run of two-character entries, the symbol's code and then the letter to send.
        // The bound skips an odd character at the end, and the first match wins.
        for (size_t i = 0; i + 1 < facts.acsc.size(); i += 2)
            if (facts.acsc[i] == code) return facts.acsc[i + 1];
        return 0;
    };
    std::array<Glyph, 256> glyphs;
    for (int b = 0; b < 256; ++b) {
        Glyph& g = glyphs[static_cast<size_t>(b)];
        const uint8_t ch = static_cast<uint8_t>(b);
        if (facts.utf8) {
            g.text = Cp437ToText(std::string_view(reinterpret_cast<const char*>(&ch), 1), true);
            // The twin is kept beside the UTF-8 text, not in its place.
            if (const char letter = acsLetter(Cp437LineSetTwin(ch))) g.line = std::string(1, letter);
            continue;
        }
        if (ch >= 0x20 && ch <= 0x7E) {
            g.text = std::string(1, static_cast<char>(ch));
            continue;
        }
        const Cp437Fallback fb = Cp437FallbackOf(ch);
        g.text = std::string(1, fb.ascii);
        if (const char letter = acsLetter(fb.acs)) {
            g.text = std::string(1, letter);
            g.acs = true;
        }
    }
    return glyphs;
}

// An unfinished report such as ESC [12 matches nothing and leaves bytes untouched, so the caller
// can append more input and try again.
std::optional<CursorReport> TakeCursorReport(std::string& bytes) {
    for (size_t at = bytes.find("\033["); at != std::string::npos; at = bytes.find("\033[", at + 1)) {
        size_t i = at + 2;
        int numbers[2] = {0, 0};
        bool ok = true;
        for (int k = 0; k < 2 && ok; ++k) {
            const size_t start = i;
            // Five digits at most keep the value within int; a sixth is then found where the
            // separator should be, and the match fails.
            while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - start < 5)
                numbers[k] = numbers[k] * 10 + (bytes[i++] - '0');
            ok = i > start && i < bytes.size() && bytes[i] == (k == 0 ? ';' : 'R');
            ++i;
        }
        if (!ok) continue;
        // By now i is just past the 'R', so only the report goes: "ab", ESC [5;10R, "c" leaves
        // "abc" and returns row 5, column 10.
        bytes.erase(at, i - at);
        return CursorReport{numbers[0], numbers[1]};
    }
    return std::nullopt;
}
