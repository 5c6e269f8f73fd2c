// Small helpers the settings screens share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/fields.h"  // the fields' rules and the readings of typed text
#include "widgets/pick_menu.h"

// One of the program's menus, all alike: one centred column in a frame with
// a shadow, white on red bar, Esc moving to the last item.
struct StandardMenu {
    std::string heading;
    std::vector<std::string> items;  // item 1 first
    int prefixStyle;
    int textFore;
    MenuHelpHook help;
    MenuKeyHook keys = nullptr;  // sees every key first (F2's view)
};
// Shows the menu over a fresh screen frame, its bar on item 1, and hands the
// pick to act; again after every pick until act returns false.
void RunStandardMenu(const StandardMenu& m, const std::function<bool(int16_t pick)>& act);

// text followed by blanks up to width characters.
std::string PadRight(std::string_view text, size_t width);

// Binds a form field to the record field's screen rule: its picture and help line.
void BindRecordField(int id, Str255& text, const FieldDef& f);
