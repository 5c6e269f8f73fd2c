// The names of a folder, cached while it is unchanged. Private to the files layer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// nullptr when the folder cannot be listed; valid until the next call.
const std::vector<std::string>* FolderNames(int dir);
bool NamesEqualNoCase(std::string_view a, std::string_view b);
