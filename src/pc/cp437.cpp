/*
 * Translates code page 437 bytes to Unicode glyphs and back, and to the symbols and ASCII
 * characters that stand in for them. The tables cover only 0x00..0x1F and 0x80..0xFF, so the
 * functions that read them deal with 0x7F and plain ASCII themselves. The lookup from Unicode is
 * built from Cp437ToUnicode and follows any change to the glyph tables, while the fallback tables
 * and Cp437LineSetTwin have to be kept in step by hand.
 */
#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The PC's glyphs for 0x00..0x1F, 0x7F and 0x80..0xFF; 0x20..0x7E are ASCII.
constexpr char32_t Low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by the byte minus 0x80, so the order is fixed: byte 0xE1 reads entry 0x61 (97), which is
// U+00DF.
constexpr char32_t High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using A = AcsSymbol;

// Fallbacks for the same ranges: box lines become the terminal's single
// lines (it has no double ones), letters lose their accents.
constexpr Cp437Fallback LowFallback[32] = {
    {A::None, ' '},    {A::None, 'o'},    {A::None, 'o'},     {A::None, '*'},
    {A::Diamond, '*'}, {A::None, '*'},    {A::None, '*'},     {A::Bullet, 'o'},
    {A::None, '#'},    {A::None, 'o'},    {A::None, '#'},     {A::None, 'o'},
    {A::None, 'o'},    {A::None, 'd'},    {A::None, 'd'},     {A::None, '*'},
    {A::RArrow, '>'},  {A::LArrow, '<'},  {A::None, '|'},     {A::None, '!'},
    {A::None, 'P'},    {A::None, 'S'},    {A::None, '_'},     {A::None, '|'},
    {A::UArrow, '^'},  {A::DArrow, 'v'},  {A::RArrow, '>'},   {A::LArrow, '<'},
    {A::LLCorner, 'L'}, {A::None, '-'},   {A::UArrow, '^'},   {A::DArrow, 'v'},
};

// Same index as High. The symbol may be only an approximation: 0xC9, a double corner, gets the
// single ULCorner. The ASCII character can keep a difference the symbol loses, as with 0xCD, which
// has the HLine symbol like 0xC4 but '=' instead of '-'.
constexpr Cp437Fallback HighFallback[128] = {
    // 0x80
    {A::None, 'C'}, {A::None, 'u'}, {A::None, 'e'}, {A::None, 'a'},
    {A::None, 'a'}, {A::None, 'a'}, {A::None, 'a'}, {A::None, 'c'},
    {A::None, 'e'}, {A::None, 'e'}, {A::None, 'e'}, {A::None, 'i'},
    {A::None, 'i'}, {A::None, 'i'}, {A::None, 'A'}, {A::None, 'A'},
    // 0x90
    {A::None, 'E'}, {A::None, 'a'}, {A::None, 'A'}, {A::None, 'o'},
    {A::None, 'o'}, {A::None, 'o'}, {A::None, 'u'}, {A::None, 'u'},
    {A::None, 'y'}, {A::None, 'O'}, {A::None, 'U'}, {A::None, 'c'},
    {A::Sterling, 'L'}, {A::None, 'Y'}, {A::None, 'P'}, {A::None, 'f'},
    // 0xA0
    {A::None, 'a'}, {A::None, 'i'}, {A::None, 'o'}, {A::None, 'u'},
    {A::None, 'n'}, {A::None, 'N'}, {A::None, 'a'}, {A::None, 'o'},
    {A::None, '?'}, {A::None, '-'}, {A::None, '-'}, {A::None, '%'},
    {A::None, '%'}, {A::None, '!'}, {A::None, '<'}, {A::None, '>'},
    // 0xB0
    {A::Board, '#'}, {A::CkBoard, '#'}, {A::CkBoard, '#'}, {A::VLine, '|'},
    {A::RTee, '+'}, {A::RTee, '+'}, {A::RTee, '+'}, {A::URCorner, '+'},
    {A::URCorner, '+'}, {A::RTee, '+'}, {A::VLine, '|'}, {A::URCorner, '+'},
    {A::LRCorner, '+'}, {A::LRCorner, '+'}, {A::LRCorner, '+'}, {A::URCorner, '+'},
    // 0xC0
    {A::LLCorner, '+'}, {A::BTee, '+'}, {A::TTee, '+'}, {A::LTee, '+'},
    {A::HLine, '-'}, {A::Plus, '+'}, {A::LTee, '+'}, {A::LTee, '+'},
    {A::LLCorner, '+'}, {A::ULCorner, '+'}, {A::BTee, '+'}, {A::TTee, '+'},
    {A::LTee, '+'}, {A::HLine, '='}, {A::Plus, '+'}, {A::BTee, '+'},
    // 0xD0
    {A::BTee, '+'}, {A::TTee, '+'}, {A::TTee, '+'}, {A::LLCorner, '+'},
    {A::LLCorner, '+'}, {A::ULCorner, '+'}, {A::ULCorner, '+'}, {A::Plus, '+'},
    {A::Plus, '+'}, {A::LRCorner, '+'}, {A::ULCorner, '+'}, {A::Block, '#'},
    {A::None, '_'}, {A::None, '|'}, {A::None, '|'}, {A::None, '-'},
    // 0xE0
    {A::None, 'a'}, {A::None, 'B'}, {A::None, 'G'}, {A::Pi, 'p'},
    {A::None, 'S'}, {A::None, 's'}, {A::None, 'u'}, {A::None, 't'},
    {A::None, 'F'}, {A::None, 'O'}, {A::None, 'O'}, {A::None, 'd'},
    {A::None, '8'}, {A::None, 'o'}, {A::None, 'e'}, {A::None, 'n'},
    // 0xF0
    {A::None, '='}, {A::PlMinus, '+'}, {A::GEqual, '>'}, {A::LEqual, '<'},
    {A::None, '('}, {A::None, ')'}, {A::None, '/'}, {A::None, '~'},
    {A::Degree, 'o'}, {A::Bullet, '.'}, {A::Bullet, '.'}, {A::None, 'v'},
    {A::None, 'n'}, {A::None, '2'}, {A::None, '*'}, {A::None, ' '},
};

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) {
    if (ch < 0x20) return Low[ch];
    if (ch == 0x7F) return 0x2302;
    if (ch >= 0x80) return High[ch - 0x80];
    return ch;
}

std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
    // The table below has no entries for these, since the bytes 1..31 and 127 are filed there
    // under their glyphs. Byte 7 is thus found in two ways: by the control code 7 here, and by its
    // glyph U+2022 through the search.
    if (cp < 0x20 || cp == 0x7F) return static_cast<uint8_t>(cp);
    // Built once from the forward table; byte 0's blank is the space's.
    static const auto table = [] {
        std::array<std::pair<char32_t, uint8_t>, 255> t;
        // With byte 0 included, {0x20, 0} would sort before {0x20, 32} and a space would come back
        // as byte 0.
        for (int b = 1; b < 256; ++b) t[static_cast<size_t>(b - 1)] = {Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b)};
        // The binary search below depends on this order, by code point first and then by byte.
        std::sort(t.begin(), t.end());
        return t;
    }();
    // Pairing cp with 0, lower than any byte in the table, makes the search stop at the entry for
    // cp if there is one. For U+00E9 it lands on {0xE9, 0x82} and the result is 0x82; for a
    // character the code page lacks it lands on the next higher code point or the end, which the
    // check below turns into nullopt.
    const auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, uint8_t>{cp, 0});
    if (it == table.end() || it->first != cp) return std::nullopt;
    return it->second;
}

Cp437Fallback Cp437FallbackOf(uint8_t ch) {
    if (ch < 0x20) return LowFallback[ch];
    // The glyph here is U+2302, a small house, for which there is no line-drawing symbol.
    if (ch == 0x7F) return {AcsSymbol::None, '^'};
    if (ch >= 0x80) return HighFallback[ch - 0x80];
    return {AcsSymbol::None, static_cast<char>(ch)};
}

// A new AcsSymbol needs its letter here. Without one it falls through to the final 0, the same
// answer as None, and so counts as having no symbol.
char AcsCodeOf(AcsSymbol s) {
    switch (s) {
    case A::None: return 0;
    case A::ULCorner: return 'l';
    case A::URCorner: return 'k';
    case A::LLCorner: return 'm';
    case A::LRCorner: return 'j';
    case A::HLine: return 'q';
    case A::VLine: return 'x';
    case A::LTee: return 't';
    case A::RTee: return 'u';
    case A::BTee: return 'v';
    case A::TTee: return 'w';
    case A::Plus: return 'n';
    case A::Block: return '0';
    case A::Board: return 'h';
    case A::CkBoard: return 'a';
    case A::Bullet: return '~';
    case A::Degree: return 'f';
    case A::PlMinus: return 'g';
    case A::LEqual: return 'y';
    case A::GEqual: return 'z';
    case A::Pi: return '{';
    case A::Sterling: return '}';
    case A::Diamond: return '`';
    case A::UArrow: return '-';
    case A::DArrow: return '.';
    case A::LArrow: return ',';
    case A::RArrow: return '+';
    }
    return 0;
}

// Stricter than the symbol in Cp437FallbackOf, which also accepts a likeness. Of the two
// horizontals, 0xC4 gives HLine in both, but the double 0xCD gives HLine there and None here. An
// entry belongs in this list only if the terminal's symbol is the same glyph.
AcsSymbol Cp437LineSetTwin(uint8_t ch) {
    switch (ch) {
    case 0xB1: return A::CkBoard;
    case 0xC4: return A::HLine;
    case 0xB3: return A::VLine;
    case 0xDA: return A::ULCorner;
    case 0xBF: return A::URCorner;
    case 0xC0: return A::LLCorner;
    case 0xD9: return A::LRCorner;
    case 0xC3: return A::LTee;
    case 0xB4: return A::RTee;
    case 0xC1: return A::BTee;
    case 0xC2: return A::TTee;
    case 0xC5: return A::Plus;
    case 0xF8: return A::Degree;
    case 0xF1: return A::PlMinus;
    case 0xF3: return A::LEqual;
    case 0xF2: return A::GEqual;
    case 0xE3: return A::Pi;
    case 0x9C: return A::Sterling;
    case 0xFA: return A::Bullet;
    default: return A::None;
    }
}

// Each byte becomes exactly one character, control codes included: byte 10 comes out as its glyph
// U+25D9, or as '#' in ASCII, and does not break the line. Line ends therefore have to be added by
// the caller.
std::string Cp437ToText(std::string_view text, bool utf8) {
    std::string out;
    // No glyph in the tables lies above U+FFFF, so three bytes of UTF-8 are enough for each.
    out.reserve(text.size() * (utf8 ? 3 : 1));
    for (unsigned char c : text) {
        if (utf8) AppendUtf8(out, Cp437ToUnicode(c));
        else out.push_back(Cp437FallbackOf(c).ascii);
    }
    return out;
}

