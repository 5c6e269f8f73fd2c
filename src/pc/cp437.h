// Code page 437 as a terminal shows it: the Unicode glyph of every byte,
// and what to show instead where the terminal cannot show Unicode.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/utf8.h"

// The glyph the PC shows for the byte. 0x00 shows as a blank.
char32_t Cp437ToUnicode(uint8_t ch);

// Line-drawing symbols of the terminal's alternate character set.
enum class AcsSymbol : uint8_t {
    None,
    ULCorner, URCorner, LLCorner, LRCorner,
    HLine, VLine,
    LTee, RTee, BTee, TTee, Plus,
    Block, Board, CkBoard, Bullet, Degree, PlMinus,
    LEqual, GEqual, Pi, Sterling, Diamond, UArrow, DArrow, LArrow, RArrow,
};

// What to show where the locale is not UTF-8: the line-drawing symbol when
// there is one, and a printable ASCII character for terminals without it.
struct Cp437Fallback {
    AcsSymbol acs;
    char ascii;
};
Cp437Fallback Cp437FallbackOf(uint8_t ch);

// The symbol's letter in terminfo's acsc table (the VT100 graphics letter:
// 'l' for the upper left corner ...); 0 for None.
char AcsCodeOf(AcsSymbol s);

// The line-drawing symbol that shows this very glyph on a VT100-like
// terminal (the single lines, the medium shade, degree, plus-minus ...):
// None where the set has only a stand-in for it, as for double lines.
AcsSymbol Cp437LineSetTwin(uint8_t ch);

// The text in UTF-8, or in ASCII fallbacks when utf8 is false.
std::string Cp437ToText(std::string_view text, bool utf8);

// The byte whose glyph is cp; the C0 controls and DEL also as themselves,
// so that a text naming them can be judged by its bytes. nullopt for a
// character the code page does not have.
std::optional<uint8_t> Cp437FromUnicode(char32_t cp);
