// F1 at the exit question: what this run changed, so the operator knows
// what Y keeps and what N undoes, and can put one change back.
#pragma once
#include <string>
#include <vector>

#include "config/help_texts.h"

// The lines of the list: one a changed setting, with its value at start-up
// and in CONFIG.PX now.
std::vector<std::string> ChangeListLines();
// One change's line fitted to width columns, later lines indented: breaks
// fall only between the label's words and around the values, never inside
// a value's own blanks.
std::vector<std::string> ChangeLineLines(const SettingChange& c, int width, int indent);
// Puts the setting back to its value at start-up, in memory and in
// CONFIG.PX at once; a question's text and answer length go back together.
void PutBackSetting(Setting s);
// The list, with a bar on the changes: Del puts one back.
void ShowChangeList();
