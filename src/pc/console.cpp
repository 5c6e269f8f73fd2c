/*
 * Writes text at the screen's cursor in the current colours and keeps a copy of it as lines.
 * ConsoleWrite goes byte by byte and moves the cursor itself, since WriteAt leaves it where it is.
 * The transcript must hold at least one string at all times, because ConsoleWrite appends to the
 * last one.
 */
#include "pc/console.h"

#include "pc/screen.h"

namespace {
int fore = 7, back = 0;
std::vector<std::string> transcript{std::string()};

void NewLine(bool endsLine) {
    if (endsLine) transcript.emplace_back();
    // From the bottom row the cursor cannot go lower, so the rows move up instead and the new
    // blank row takes the current colours.
    if (CursorRow() >= ScreenRows()) {
        ScrollScreenUp(Attr(fore, back));
        SetCursorPos(1, ScreenRows());
    } else {
        SetCursorPos(1, CursorRow() + 1);
    }
}
}  // namespace

void ConsoleFore(int fg) { fore = fg & 0x0F; }
void ConsoleBack(int bg) { back = bg & 0x0F; }
void ConsoleColours(int fg, int bg) { ConsoleFore(fg); ConsoleBack(bg); }

void ClearScreen() {
    FillRect(1, 1, ScreenCols, ScreenRows(), ' ', fore, back);
    SetCursorPos(1, 1);
    transcript.assign(1, std::string());
}

void ClearToEol() { FillRect(CursorCol(), CursorRow(), ScreenCols, CursorRow(), ' ', fore, back); }

void GotoXY(int col, int row) { SetCursorPos(col, row); }

void ConsoleWrite(std::string_view text) {
    for (unsigned char c : text) {
        WriteAt(CursorCol(), CursorRow(), std::string_view(reinterpret_cast<const char*>(&c), 1), fore, back);
        transcript.back().push_back(static_cast<char>(c));
        if (CursorCol() >= ScreenCols) {
            NewLine(false);  // a wrap is not a line of its own
        } else {
            SetCursorPos(CursorCol() + 1, CursorRow());
        }
    }
}

void ConsoleWriteLn(std::string_view text) {
    ConsoleWrite(text);
    NewLine(true);
}

void RestoreStartupMode() {
    ConsoleColours(7, 0);
    ClearScreen();
    SetCursorShape(CursorShape::Underline);
}

const std::vector<std::string>& ConsoleTranscript() { return transcript; }

void ResetConsole() {
    fore = 7;
    back = 0;
    transcript.assign(1, std::string());
}
