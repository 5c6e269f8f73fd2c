// The PC's text screen: 80 x 25 cells plus a cursor, and the drawing
// services the widgets and screens use. Positions are column, row, 1-based.
// Texts are code page 437 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/device.h"

// The screen and its windows back to start-up, presented on device (null:
// none). InstallDevice resets the console and the key reader with it.
void ResetScreen(Device* device);
Device& TheDevice();

int ScreenRows();  // 25
bool IsMonochrome();

// Direct access to the cells (tests, the terminal writer).
const Frame& ScreenFrame();
Cell GetCell(int col, int row);
uint8_t Attr(int fg, int bg);

// Writes text without moving the cursor; runs on into the next row past
// column 80, never past the last cell.
void WriteAt(int col, int row, std::string_view text, int fg, int bg);
void PaintColours(int x1, int y1, int x2, int y2, int fg, int bg);
// The shadow of the box x1..x2, y1..y2: the column left of it and the row
// below it, each one cell down and to the left, dark grey on black.
void PaintShadow(int x1, int y1, int x2, int y2);
void FillRect(int x1, int y1, int x2, int y2, uint8_t ch, int fg, int bg);
// Every row one up, a blank row in attr at the bottom: the console's scroll.
void ScrollScreenUp(uint8_t attr);
void ClearRow(int row, int fg, int bg);
// Box looks 0..4: 0 blanks, 1 single, 2 double, 3 single across/double down,
// 4 double across/single down.
void DrawBorder(int x1, int y1, int x2, int y2, int look, int fg, int bg);
void DrawFilledBox(int x1, int y1, int x2, int y2, int look, int fg, int bg);

struct SavedRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    std::vector<Cell> cells;
};
SavedRect SaveRect(int x1, int y1, int x2, int y2);
void RestoreRect(const SavedRect& saved);

// Windows: save the screen under a rectangle (and its shadow), fill it
// inside a frame, draw the shadow; closing restores screen and cursor.
constexpr int MaxWindows = 10;
bool OpenWindow(int x1, int y1, int x2, int y2, int look, int fg, int bg, bool shadow);
void CloseWindow();
int OpenWindowCount();

void SetCursorPos(int col, int row);
int CursorCol();
int CursorRow();
void SetCursorShape(CursorShape shape);
CursorShape GetCursorShape();

// Sends the screen to the device.
void PresentScreen();
