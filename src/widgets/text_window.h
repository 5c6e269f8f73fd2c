// A framed window of text over the screen: the F1 help of a setting, the
// list of a run's changes. It stays within rows 3 to 23, so the status line
// on row 24 runs on, and it puts back every cell and the cursor it covered.
#pragma once
#include <cstddef>
#include <functional>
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

// One entry of a list with a bar: its lines, each at most TextWindowWidth
// long, and whether the bar may stand on it (a notice takes none).
struct ListEntry {
    std::vector<std::string> lines;
    bool choosable = false;
};
// A list whose bar stands on one choosable entry at a time: Up and Down (and
// the wheel) move it by one, PgUp and PgDn by a page, Home and End to the
// first and the last, a left click onto the entry clicked. Del calls del with
// the bar's entry and shows the entries it returns, the bar in the same
// place. Any other key closes it. barHint stands in the bottom frame while
// there is a bar; without one the list is as ShowListWindow's.
void ShowChoiceList(std::string_view title, std::vector<ListEntry> entries, std::string_view barHint,
                    const std::function<std::vector<ListEntry>(size_t)>& del);
