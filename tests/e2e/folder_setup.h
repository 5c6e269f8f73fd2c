// A door's folder as a sysop sets it up, and what is in it afterwards: for
// the tests of the programs that write CONFIG.PX.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

constexpr uid_t Door = 4321;  // the user the door runs as

// The names in folder, sorted.
inline std::vector<std::string> Listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline struct stat StatOf(const std::filesystem::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st;
}

}  // namespace e2e
