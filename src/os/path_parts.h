// The parts of a path, split alike by both systems' files layers.
#pragma once
#include <cstddef>
#include <string>

// A character that ends a folder's name in a path: '/', and on Windows '\' too.
bool IsSeparator(char c);

// Where the last part of path begins, less one: its last separator (on
// Windows also a drive's ':' as in "C:name"); npos for a bare name.
size_t LastSeparator(const std::string& path);

// The last part of path: the name after its last separator.
std::string BaseOf(const std::string& path);
