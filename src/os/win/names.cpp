// Names in a folder matched without regard to letter case, on Windows.
#include "os/win/place.h"

#include "os/files.h"
#include "os/path_parts.h"

using namespace win_files;

namespace win_files {

std::string DirOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    if (at == std::string::npos) return "";
    // A root keeps its separator, since "C:" alone means the drive's current folder: "C:\a" gives
    // "C:\", "\a" gives "\", but "x\a" gives "x".
    return at == 0 || (at == 2 && path[1] == ':') || (at == 1 && path[1] == ':') ? path.substr(0, at + 1)
                                                                               : path.substr(0, at);
}

std::string Join(const std::string& dir, const std::string& base) {
    if (dir.empty()) return base;
    // Nothing goes after a drive's colon: "C:" and "a" make "C:a", where a backslash would lead to
    // the root instead.
    return IsSeparator(dir.back()) || dir.back() == ':' ? dir + base : dir + "\\" + base;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    // A failed comparison returns 0, so it counts as not equal.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace win_files

// Only the last part takes the spelling found on disk; with no match, or a folder that can't be
// listed, name comes back as given.
std::string ResolveName(const std::string& name) {
    const std::string dir = DirOf(name);
    const std::wstring base = Widen(BaseOf(name));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return name;
    std::string result = name;
    do {
        if (EqualNoCase(found.cFileName, base)) {
            // Joined to dir, not to the "." searched, so a bare name stays bare.
            result = Join(dir, Narrow(found.cFileName));
            break;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return result;
}

bool FileExists(const std::string& name) {
    // True for a folder too.
    return GetFileAttributesW(Widen(ResolveName(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FolderOf(const std::string& path) {
    const std::string dir = DirOf(path);
    return dir.empty() ? "." : dir;
}
