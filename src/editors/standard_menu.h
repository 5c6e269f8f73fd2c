// The loop the program's menus share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
