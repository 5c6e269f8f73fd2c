// The check a text passes before the TOML library reads it: the library
// recurses once a part of a dotted key, and reaches an unreachable point
// (undefined behaviour) on certain characters beyond ASCII. Texts that no
// record's text needs are refused here, with where and why.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// No record's text comes near these.
constexpr size_t LongestText = 1 << 20;
constexpr int MostKeyParts = 3;

// "SOURCE:LINE:COLUMN: why" for a text the library must not see; nullopt
// for one it may read.
std::optional<std::string> RefuseBeforeParsing(std::string_view text, const std::string& source);
