#include "standard_menu.h"

#include <algorithm>

#include "frame.h"
#include "pc/console.h"
#include "pc/screen.h"

namespace {
void SetStandardMenu(PickMenu& menu, int textFore) {
    menu.Columns = 1;
    menu.Left = 0;
    menu.Top = 0;
    menu.BoxStyle = 9;
    menu.Margin = 2;
    menu.HotFore = 15;
    menu.BarBack = 4;
    menu.TextFore = static_cast<uint8_t>(textFore);
    menu.TextBack = 7;
    menu.BorderFore = 1;
    menu.AllowEsc = false;
}
}  // namespace

void RunStandardMenu(const StandardMenu& m, const std::function<bool(int16_t pick)>& act) {
    for (;;) {
        int16_t pick = 1;
        int16_t code = 0;
        PickMenu menu;
        Default_Menu(menu);
        DrawScreenFrame();
        ConsoleBack(0);
        menu.Heading = m.heading;
        const size_t count = std::min(m.items.size(), static_cast<size_t>(MaxMenuItems));
        for (size_t i = 0; i < count; ++i) menu.Items[i + 1] = m.items[i];
        menu.ItemCount = static_cast<int16_t>(count);
        menu.PrefixStyle = static_cast<uint8_t>(m.prefixStyle);
        SetStandardMenu(menu, m.textFore);
        menu.HelpHook = m.help;
        menu.KeyHook = m.keys;
        ClearRow(24, 1, 7);
        Show_Menu(menu, true, pick, code);
        if (!act(pick)) return;
    }
}
