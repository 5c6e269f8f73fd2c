/*
 * Keeps the text screen as one frame in memory, which the drawing calls change and PresentScreen
 * hands to the device; nothing drawn is seen before that. Callers count columns and rows from 1,
 * and what falls off the screen is dropped. Windows form a stack: OpenWindow saves what it will
 * cover and CloseWindow puts back the newest, so they close in reverse order. ResetScreen must
 * install a device before TheDevice is called.
 */
#include "pc/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Window {
    SavedRect saved;
    int cursorCol, cursorRow;
    CursorShape shape;
};

// Borrowed, not owned: it must outlive its use here.
Device* device = nullptr;
Frame frame;
std::vector<Window> windows;
bool monochrome = false;

// Corners TL, TR, BL, BR, then horizontal and vertical, per box look.
constexpr uint8_t BoxChars[5][6] = {
    {' ', ' ', ' ', ' ', ' ', ' '},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
};

bool OnScreen(int col, int row) { return col >= 1 && col <= ScreenCols && row >= 1 && row <= ScreenRowCount; }

void Put(int col, int row, uint8_t ch, uint8_t attr) {
    if (OnScreen(col, row)) frame.cells[row - 1][col - 1] = Cell{ch, attr};
}

void PutAttr(int col, int row, uint8_t attr) {
    if (OnScreen(col, row)) frame.cells[row - 1][col - 1].attr = attr;
}

}  // namespace

void ResetScreen(Device* d) {
    device = d;
    frame = Frame{};
    windows.clear();
    // Asked once and kept, so IsMonochrome works without a device.
    monochrome = d ? d->Monochrome() : false;
}

Device& TheDevice() {
    // Every caller runs after start-up installs the device; a call before it
    // is a programming error that must not turn into a stray write.
    if (!device) {
        std::fputs("plixcfg: no device installed\n", stderr);
        std::abort();
    }
    return *device;
}

int ScreenRows() { return ScreenRowCount; }
bool IsMonochrome() { return monochrome; }
const Frame& ScreenFrame() { return frame; }

Cell GetCell(int col, int row) {
    if (!OnScreen(col, row)) return Cell{};
    return frame.cells[row - 1][col - 1];
}

// Background in the high four bits, foreground in the low: Attr(14, 1) is 0x1E. Higher bits are
// cut off, so they cannot spill into the other colour.
uint8_t Attr(int fg, int bg) { return static_cast<uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F)); }

void WriteAt(int col, int row, std::string_view text, int fg, int bg) {
    // Like video memory: a text past column 80 runs on into the next row.
    int offset = (row - 1) * ScreenCols + (col - 1);
    const uint8_t attr = Attr(fg, bg);
    for (unsigned char c : text) {
        // "ABC" at column 79 of row 1 has offsets 78, 79 and 80, so the C lands in column 1 of row
        // 2. Offsets outside the screen are skipped but still counted.
        if (offset >= 0 && offset < ScreenCols * ScreenRowCount)
            frame.cells[offset / ScreenCols][offset % ScreenCols] = Cell{c, attr};
        ++offset;
    }
}

void PaintColours(int x1, int y1, int x2, int y2, int fg, int bg) {
    const uint8_t attr = Attr(fg, bg);
    for (int r = y1; r <= y2; ++r)
        for (int c = x1; c <= x2; ++c) PutAttr(c, r, attr);
}

// Recolours the column left of the box and the row below it, leaving the characters readable. A
// box at 10,5 to 20,8 darkens column 9 in rows 6 to 9, and row 9 up to column 19.
void PaintShadow(int x1, int y1, int x2, int y2) {
    PaintColours(x1 - 1, y1 + 1, x1 - 1, y2 + 1, 8, 0);
    PaintColours(x1 - 1, y2 + 1, x2 - 1, y2 + 1, 8, 0);
}

void FillRect(int x1, int y1, int x2, int y2, uint8_t ch, int fg, int bg) {
    const uint8_t attr = Attr(fg, bg);
    for (int r = y1; r <= y2; ++r)
        for (int c = x1; c <= x2; ++c) Put(c, r, ch, attr);
}

void ClearRow(int row, int fg, int bg) { FillRect(1, row, ScreenCols, row, ' ', fg, bg); }

void DrawBorder(int x1, int y1, int x2, int y2, int look, int fg, int bg) {
    // An unknown look draws a blank border instead of reading past BoxChars.
    if (look < 0 || look > 4) look = 0;
    const uint8_t* b = BoxChars[look];
    const uint8_t attr = Attr(fg, bg);
    for (int c = x1 + 1; c < x2; ++c) {
        Put(c, y1, b[4], attr);
        Put(c, y2, b[4], attr);
    }
    for (int r = y1 + 1; r < y2; ++r) {
        Put(x1, r, b[5], attr);
        Put(x2, r, b[5], attr);
    }
    Put(x1, y1, b[0], attr);
    Put(x2, y1, b[1], attr);
    Put(x1, y2, b[2], attr);
    Put(x2, y2, b[3], attr);
}

void DrawFilledBox(int x1, int y1, int x2, int y2, int look, int fg, int bg) {
    FillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, ' ', fg, bg);
    DrawBorder(x1, y1, x2, y2, look, fg, bg);
}

// Cells off the screen are saved as blanks, so the list matches the rectangle cell for cell and
// RestoreRect can walk it in the same order.
SavedRect SaveRect(int x1, int y1, int x2, int y2) {
    SavedRect s{x1, y1, x2, y2, {}};
    for (int r = y1; r <= y2; ++r)
        for (int c = x1; c <= x2; ++c) s.cells.push_back(GetCell(c, r));
    return s;
}

void RestoreRect(const SavedRect& s) {
    size_t i = 0;
    for (int r = s.y1; r <= s.y2; ++r)
        for (int c = s.x1; c <= s.x2; ++c, ++i)
            if (i < s.cells.size()) Put(c, r, s.cells[i].ch, s.cells[i].attr);
}

bool OpenWindow(int x1, int y1, int x2, int y2, int look, int fg, int bg, bool shadow) {
    // On false nothing was saved or drawn, so the caller must not call CloseWindow: it would close
    // the window below.
    if (static_cast<int>(windows.size()) >= MaxWindows) return false;
    const bool withShadow = shadow && x1 > 1;
    // Saved before drawing, and one column left and one row down wider for the shadow: a window at
    // 10,5 to 30,12 saves 9,5 to 30,13.
    Window w{SaveRect(withShadow ? x1 - 1 : x1, y1, x2, withShadow ? y2 + 1 : y2), frame.cursorCol,
             frame.cursorRow, frame.cursorShape};
    windows.push_back(std::move(w));
    DrawFilledBox(x1, y1, x2, y2, look, fg, bg);
    if (withShadow) {
        const uint8_t attr = Attr(8, 0);
        // Solid blocks, unlike PaintShadow, hide the text beneath.
        for (int r = y1 + 1; r <= y2 + 1; ++r) Put(x1 - 1, r, 0xDB, attr);
        for (int c = x1; c < x1 + (x2 - x1 - 1); ++c) Put(c, y2 + 1, 0xDB, attr);
    }
    return true;
}

void CloseWindow() {
    if (windows.empty()) return;
    const Window& w = windows.back();
    RestoreRect(w.saved);
    frame.cursorCol = w.cursorCol;
    frame.cursorRow = w.cursorRow;
    frame.cursorShape = w.shape;
    // Popped last, because w refers into the stack.
    windows.pop_back();
}

int OpenWindowCount() { return static_cast<int>(windows.size()); }

void SetCursorPos(int col, int row) {
    frame.cursorCol = std::clamp(col, 1, ScreenCols);
    frame.cursorRow = std::clamp(row, 1, ScreenRowCount);
}
int CursorCol() { return frame.cursorCol; }
int CursorRow() { return frame.cursorRow; }
void SetCursorShape(CursorShape shape) { frame.cursorShape = shape; }
CursorShape GetCursorShape() { return frame.cursorShape; }

void PresentScreen() {
    // Without a device this does nothing, where TheDevice would abort.
    if (device) device->Present(frame);
}

void ScrollScreenUp(uint8_t attr) {
    // Goes from the top down, so each row is copied before it is overwritten. The cursor and the
    // saved windows do not move with the text.
    for (int r = 0; r + 1 < ScreenRowCount; ++r)
        for (int c = 0; c < ScreenCols; ++c) frame.cells[r][c] = frame.cells[r + 1][c];
    for (int c = 0; c < ScreenCols; ++c) frame.cells[ScreenRowCount - 1][c] = Cell{' ', attr};
}
