/*
 * Builds a temporary's name from a base name and a process id, and reads the id back out of a
 * folder entry, so a change to the form in one function needs the same change in the other.
 */
#include "os/temporary_names.h"

#include <algorithm>

namespace {
constexpr std::string_view Suffix = ".tmp";

// Folds ASCII letters only; the bytes of other UTF-8 characters must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}
}  // namespace

std::string TemporaryName(std::string_view base, uint64_t pid) {
    return "." + std::string(base) + "." + std::to_string(pid) + std::string(Suffix);
}

std::optional<uint64_t> TemporaryOwner(std::string_view entry, std::string_view base, uint64_t maxPid) {
    // The 3 is two dots and at least one digit: for base "a" the shortest name is ".a.1.tmp", 1 +
    // 3 + 4 = 8 characters. The substr calls below rely on this length.
    if (entry.size() < base.size() + 3 + Suffix.size() || entry[0] != '.' || !entry.ends_with(Suffix)) return {};
    const std::string_view stem = entry.substr(1, entry.size() - 1 - Suffix.size());
    if (stem.size() <= base.size() || stem[base.size()] != '.' || !SameNoCase(stem.substr(0, base.size()), base))
        return {};
    const std::string_view digits = stem.substr(base.size() + 1);
    // Past 19 digits a number may not fit in 64 bits: no process has one that long.
    if (digits.empty() || digits.size() > 19 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    uint64_t pid = 0;
    for (char c : digits) pid = pid * 10 + static_cast<uint64_t>(c - '0');
    if (pid == 0 || pid > maxPid) return {};
    return pid;
}
