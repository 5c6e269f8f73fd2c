// A framed window of text over the screen: the F1 help of a setting, the
// list of a run's changes. It stays within rows 3 to 23, so the status line
// on row 24 runs on, and it puts back every cell and the cursor it covered.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/word_wrap.h"  // WrapText, for the lines the windows show

// The text inside the frame is at most this wide.
constexpr int TextWindowWidth = 70;
// Rows of text shown at once; a longer list scrolls.
constexpr int TextWindowRows = 17;


// "Label: " then the text wrapped to the window, later lines under the text.
void AddLabelled(std::vector<std::string>& lines, std::string_view label, std::string_view text,
                 int labelWidth);

// Shows lines under title until a key or a mouse button; pointer motion and
// the wheel do not close it. Lines longer than the window are wrapped.
void ShowHelpWindow(std::string_view title, const std::vector<std::string>& lines);

// As ShowHelpWindow, but Up, Down, PgUp, PgDn and the wheel scroll a list
// longer than the window and do not close it.
void ShowListWindow(std::string_view title, const std::vector<std::string>& lines);
