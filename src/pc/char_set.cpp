/*
 * Tests a byte against a set and puts the same set into words. The two switches state the ranges
 * separately, so a change to one needs the same change in the other; a value that is no enumerator
 * gives false and an empty text.
 */
#include "pc/char_set.h"

namespace {
bool Digit(uint8_t b) { return b >= '0' && b <= '9'; }
}  // namespace

bool InCharSet(CharSet set, uint8_t b) {
    switch (set) {
    case CharSet::Printable: return b >= 32 && b <= 126;
    case CharSet::Number: return Digit(b) || b == '-' || b == '.' || b == 'E' || b == 'e';
    case CharSet::Integer: return Digit(b) || b == '+' || b == '-';
    case CharSet::DoorText: return b >= 32 && b != 127 && b != 255;
    }
    return false;
}

std::string CharSetText(CharSet set) {
    switch (set) {
    case CharSet::Printable: return "bytes 32..126";
    case CharSet::Number: return "the digits, \"-\", \".\", \"E\" and \"e\"";
    case CharSet::Integer: return "the digits, \"+\" and \"-\"";
    case CharSet::DoorText: return "bytes 32..126 and 128..254";
    }
    return {};
}
