// Small helpers the settings screens share.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "widgets/pick_menu.h"

// A whole decimal number: an optional "-" and one or more digits, nothing
// else. Values beyond what an int holds count as not a number.
std::optional<long> WholeNumber(std::string_view text);

// True when text is "yes" in any mix of capitals and small letters.
bool SpellsYes(std::string_view text);

// The settings every menu of the program shares: one centred column in a
// frame with a shadow, white on red bar, Esc moving to the last item.
void SetStandardMenu(PickMenu& menu, int textFore);
