// The Windows console's input records as the PC's keys and mouse actions.
// A pure translation with the record in a form of its own (the values are
// the console API's), so that it builds and is tested on every system.
#pragma once
#include <cstdint>

#include "pc/device.h"

struct ConsoleRecord {
    enum class Type : uint8_t { Key, Mouse, Size, Other } type = Type::Other;
    // Type::Key
    bool keyDown = true;
    uint16_t repeat = 1;
    uint16_t virtualKey = 0;
    char16_t ch = 0;
    uint32_t controls = 0;  // the control-key state flags below
    // Type::Mouse: the cell in the screen buffer (0-based), buttons, event flags
    int x = 0, y = 0;
    uint32_t buttons = 0;
    uint32_t mouseFlags = 0;
    // Type::Size: the buffer's new size
    int cols = 0, rows = 0;
};

// The console API's values, as it defines them.
namespace console_values {
constexpr uint32_t RightAlt = 0x1, LeftAlt = 0x2, RightCtrl = 0x4, LeftCtrl = 0x8, Shift = 0x10;
constexpr uint32_t LeftButton = 0x1, RightButton = 0x2;
constexpr uint32_t Moved = 0x1, DoubleClick = 0x2, Wheeled = 0x4, HWheeled = 0x8;
}  // namespace console_values

struct ConsoleInput {
    enum class Kind : uint8_t { None, Key, Mouse, Resize } kind = Kind::None;
    Key key = KeyNull;
    int count = 1;  // Kind::Key: the key this many times (a held key's repeats)
    MouseAction mouse = MouseAction::Move;
    int col = 0, row = 0;    // Kind::Mouse: 1-based screen cell
    int cols = 0, rows = 0;  // Kind::Resize
};

// What the translation keeps between records: the buttons held, and where
// the PC's screen stands in the buffer (a larger console shows it centred).
struct ConsoleInputState {
    uint32_t buttons = 0;
    int offX = 0, offY = 0;
};

ConsoleInput TranslateRecord(const ConsoleRecord& record, ConsoleInputState& state);
