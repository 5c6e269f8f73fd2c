// F1 in the screens: a window on the setting in front of the operator, or
// on what a menu item edits.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "config/help_texts.h"

// The entries as the window's lines: labels in a column of their own,
// paragraphs apart.
std::vector<std::string> HelpWindowLines(const std::vector<HelpEntry>& entries);

// What a menu item edits, for F1 on it; each menu words its own items.
struct ItemHelp {
    std::string title;
    std::vector<HelpEntry> entries;
};
// A paragraph of its own, without a label.
inline HelpEntry Paragraph(std::string text) { return {"", std::move(text)}; }
// The help of an item that edits one setting: the setting's own.
ItemHelp SettingItemHelp(Setting s);

void ShowSettingHelp(Setting s);
void ShowItemHelp(const ItemHelp& help);
