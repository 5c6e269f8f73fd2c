// Sets of code page 437 bytes. Each field of the record has two: the
// characters its screen types, and the bytes a record may hold in it for
// the door, which can be more (the default origin line's "·" is byte 250)
// but never a control character the door would send to its callers. The
// pictures and the prompts type by these sets, so they live below both.
#pragma once
#include <cstdint>
#include <string>

enum class CharSet : uint8_t {
    Printable,  // bytes 32..126
    Number,     // the digits, "-", ".", "E", "e"
    Integer,    // the digits, "+", "-" (an integer prompt takes a sign first only)
    DoorText,   // bytes 32..126 and 128..254
};
bool InCharSet(CharSet set, uint8_t byte);
// "bytes 32..126"
std::string CharSetText(CharSet set);
