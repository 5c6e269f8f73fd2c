// F1 at the exit question: what this run changed, so the operator knows
// what Y keeps and what N undoes.
#pragma once
#include <string>
#include <vector>

// The lines of the list: one a changed setting, with its value at start-up
// and in CONFIG.PX now.
std::vector<std::string> ChangeListLines();
void ShowChangeList();
