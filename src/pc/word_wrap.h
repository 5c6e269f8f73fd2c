// Breaking text into lines between words, for every text the program lays
// out: the help and list windows (code page 437 bytes, a byte a column) and
// plixconf's comments and help (UTF-8, a code point a column).
#pragma once
#include <string>
#include <string_view>
#include <vector>

enum class TextUnits : bool { Bytes, Utf8 };

// Lines of at most width columns, broken at blanks; a word longer than a
// line is cut. Lines after the first start with indent blanks. The blanks
// between two words on one line stay as they were.
std::vector<std::string> WrapText(std::string_view text, int width, int indent = 0,
                                  TextUnits units = TextUnits::Bytes);
