// F1 in the screens: a window on the setting in front of the operator, or
// on what a menu item edits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/help_texts.h"

// The entries as the window's lines: labels in a column of their own,
// paragraphs apart.
std::vector<std::string> HelpWindowLines(const std::vector<HelpEntry>& entries);

void ShowSettingHelp(Setting s);
void ShowItemHelp(const ItemHelp& help);

// The menus' HelpHooks.
void MainMenuHelp(int16_t pick);
void QuestionMenuHelp(int16_t pick);
void ColourMenuHelp(int16_t pick);
