// Cursor-based text output on the same screen, as start-up, the farewell and
// the fatal-error report use it. What is written after the last ClearScreen
// is also kept as lines, so that it can be printed on the terminal's normal
// screen once the program's own screen is gone.
#pragma once
#include <string>
#include <string_view>
#include <vector>

void ConsoleFore(int fg);
void ConsoleBack(int bg);
void ConsoleColours(int fg, int bg);
void ClearScreen();
void ClearToEol();
void GotoXY(int col, int row);
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text = {});
// Back to the mode found at start-up: clears the screen, colours light grey
// on black, underline cursor at the top-left.
void RestoreStartupMode();
const std::vector<std::string>& ConsoleTranscript();
void ResetConsole();
