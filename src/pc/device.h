// The one seam between the model of the PC and the world outside it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/keys.h"

constexpr int ScreenCols = 80;
constexpr int ScreenRowCount = 25;

struct Cell {
    uint8_t ch = ' ';   // code page 437
    uint8_t attr = 7;   // background * 16 + foreground
    bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 2);

enum class CursorShape : uint8_t { Underline, HalfBlock, FullBlock, Hidden };

struct Frame {
    Cell cells[ScreenRowCount][ScreenCols];
    int cursorCol = 1;  // 1-based
    int cursorRow = 1;
    CursorShape cursorShape = CursorShape::Underline;
};

struct DateTime {
    int year = 1992, month = 12, day = 21;
    int dayOfWeek = 1;  // 0 = Sunday
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
};

struct LockStates {
    bool caps = false, num = false, scroll = false;
};

enum class MouseAction : uint8_t { Move, LeftPress, RightPress, Release, WheelUp, WheelDown };

struct InputEvent {
    // PasteEnd: the paste the last pasted keys came from is over.
    enum class Kind : uint8_t { None, Key, Mouse, Closed, PasteEnd } kind = Kind::None;
    Key key = KeyNull;
    bool pasted = false;  // Kind::Key: a character of a paste (KeyNull: one that is no key)
    MouseAction mouse = MouseAction::Move;
    int mouseCol = 0, mouseRow = 0;  // 1-based screen cell
    int exitStatus = 0;              // Kind::Closed: the status the program ends with

    static InputEvent OfKey(Key k) { InputEvent e; e.kind = Kind::Key; e.key = k; return e; }
    static InputEvent OfMouse(MouseAction a, int col, int row) {
        InputEvent e; e.kind = Kind::Mouse; e.mouse = a; e.mouseCol = col; e.mouseRow = row; return e;
    }
};

// Thrown by the key reader when the terminal is gone or a signal asks the
// program to end: nothing more can be shown, the run ends with status.
struct TerminalLost {
    int status;
};

class Device {
public:
    virtual ~Device() = default;
    // Shows the frame; sends only what differs from what is already shown.
    virtual void Present(const Frame& frame) = 0;
    // Waits at most timeoutMs for input (-1: no limit). Kind::None on time-out.
    virtual InputEvent WaitInput(int timeoutMs) = 0;
    // Whether input has already arrived that the next wait will return at
    // once (no waiting to find out).
    virtual bool InputWaiting() { return false; }
    virtual void Tone(int hz, int ms) = 0;
    virtual LockStates Locks() = 0;
    virtual DateTime Now() = 0;
    virtual uint32_t FreeMemory() = 0;
    virtual bool Monochrome() = 0;
    // Ends the screen session and prints the console's last lines (code page
    // 437) on the normal screen, where the shell prompt follows them.
    virtual void Shutdown(const std::vector<std::string>& lines) = 0;
};
