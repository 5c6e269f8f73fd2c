#include "editor_util.h"

#include <cctype>
#include <limits>

std::optional<long> WholeNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        if (value > (std::numeric_limits<int>::max() - (c - '0')) / 10) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

bool SpellsYes(std::string_view text) {
    if (text.size() != 3) return false;
    std::string upper;
    for (char c : text) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return upper == "YES";
}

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
