// The pick menu: a framed list with a highlight bar and one-key prefixes.
#pragma once
#include <cstdint>

#include "platform/keys.h"
#include "platform/short_string.h"

using MenuText = ShortString<40>;
using MenuKeyHook = void (*)(Key& key, int16_t pick, int16_t& code);

struct PickMenu {
    MenuText Heading;
    MenuText SubHeading;
    MenuText Items[31];  // 1..30; [0] unused
    int16_t ItemCount = 0;
    uint8_t Columns = 1;
    uint8_t PrefixStyle = 1;
    uint8_t Left = 0;
    uint8_t Top = 0;
    uint8_t BoxStyle = 5;
    uint8_t HotFore = 15;
    uint8_t BarBack = 4;
    uint8_t TextFore = 7;
    uint8_t TextBack = 1;
    uint8_t BorderFore = 12;
    uint8_t Margin = 5;
    bool AllowEsc = true;
    MenuKeyHook KeyHook = nullptr;
};

void Default_Menu(PickMenu& menu);
void Show_Menu(PickMenu menu, bool InWindow, int16_t& Pick, int16_t& Code);
