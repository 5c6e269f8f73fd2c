// The pick menu: a framed list with a highlight bar and one-key prefixes.
#pragma once
#include <cstdint>
#include <string_view>

#include "pc/keys.h"
#include "pc/short_string.h"

using MenuText = ShortString<40>;
// Sees every key before the menu acts on it; may replace it, or set it to
// KeyNull to end the menu with the code it leaves in `code`.
using MenuKeyHook = void (*)(Key& key, int16_t pick, int16_t& code);
// F1 on item pick: help on what the item edits. Called only in menus whose
// prefixes are not function keys (there F1 picks item 1).
using MenuHelpHook = void (*)(int16_t pick);

constexpr int MaxMenuItems = 30;

struct PickMenu {
    MenuText Heading;
    MenuText SubHeading;
    MenuText Items[MaxMenuItems + 1];  // 1..30; [0] unused
    int16_t ItemCount = 0;
    uint8_t Columns = 1;
    uint8_t PrefixStyle = 1;  // 0 none, 1 digits, 2 letters, 3 F-keys, 4 hot letters
    uint8_t Left = 0;         // 0: centred
    uint8_t Top = 0;          // 0: centred
    uint8_t BoxStyle = 5;     // 0 none, 1..4 box looks, 5 bar lines, 6..9 box looks 1..4 with shadow
    uint8_t HotFore = 15;
    uint8_t BarBack = 4;
    uint8_t TextFore = 7;
    uint8_t TextBack = 1;
    uint8_t BorderFore = 12;
    uint8_t Margin = 5;
    bool AllowEsc = true;
    MenuKeyHook KeyHook = nullptr;  // nullptr: does nothing
    MenuHelpHook HelpHook = nullptr;  // nullptr: F1 does nothing
};

void Default_Menu(PickMenu& menu);
void Show_Menu(PickMenu menu, bool InWindow, int16_t& Pick, int16_t& Code);

// What Show_Menu works out before it draws. LayOutMenu validates, prefixes,
// fits and pads `copy` in place (Columns, PrefixStyle, BoxStyle, ItemCount,
// Left, Top and Items may change) and returns the figures; Left, Top,
// Columns and ItemCount are repeated here as they end up in `copy`.
struct MenuLayout {
    uint8_t CellWidth = 0;
    int16_t Left = 0, Right = 0, Top = 0, Bottom = 0;
    int16_t HeadRows = 0;
    int16_t Columns = 1, ItemCount = 0;
    int16_t FrameCols = 0, FrameRows = 0;
    int16_t Width = 0, Height = 0;  // W and T: frame plus shadow
};
MenuLayout LayOutMenu(PickMenu& copy);

// What a key does to the bar of a menu of count items in columns columns,
// with prefix style style, the bar on pick. hotLetters holds item n's hot
// letter at [n - 1] (style 4; 0 where an item has none). The key is as the
// KeyHook left it: small letters count as capitals, the wheel as Up and Down.
// F1's help and a click with a place are the caller's.
struct MenuStep {
    enum class Kind : uint8_t {
        Stay,     // nothing happens
        Move,     // the bar goes to pick (redrawn even where it stays put)
        Choose,   // the bar goes to pick and the menu ends with it
        Accept,   // the menu ends on the bar's item as it stands
        Escape,   // Esc: the menu ends where that is allowed; elsewhere the bar goes to pick, the last item
        HookEnd,  // the KeyHook ended the menu with its code
    };
    Kind kind = Kind::Stay;
    int pick = 0;
    bool operator==(const MenuStep&) const = default;
};
MenuStep NextPick(Key key, int pick, int columns, int count, int style, std::string_view hotLetters = {});
