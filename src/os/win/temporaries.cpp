// The temporaries of a save, and those a killed save left behind, on Windows.
#include "os/win/place.h"

#include "os/files.h"
#include "os/path_parts.h"

using namespace win_files;

namespace win_files {

std::string TemporaryFor(const std::string& target) {
    return Join(DirOf(target), "." + BaseOf(target) + "." + std::to_string(GetCurrentProcessId()) + ".tmp");
}

}  // namespace win_files

namespace {

bool ProcessAlive(DWORD pid) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    const bool alive = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    CloseHandle(p);
    return alive;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& name, bool underLock, bool followLinks) {
    std::string target = ResolveName(name);
    if (followLinks) {
        std::string followed;
        if (FollowTrustedLinks(name, followed) == 0) target = followed;
    }
    const std::string dir = DirOf(target);
    const std::wstring prefix = Widen("." + BaseOf(target) + ".");
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    const DWORD self = GetCurrentProcessId();
    do {
        const std::wstring n = found.cFileName;
        if (n.size() <= prefix.size() + 4 || !EqualNoCase(n.substr(0, prefix.size()), prefix) ||
            !EqualNoCase(n.substr(n.size() - 4), L".tmp"))
            continue;
        const std::wstring digits = n.substr(prefix.size(), n.size() - prefix.size() - 4);
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const DWORD pid = static_cast<DWORD>(std::stoul(digits));
        if (pid == self || (!underLock && ProcessAlive(pid))) continue;
        Step(FileStep::Remove, name, [&] { return LastErrno(DeleteFileW(Widen(Join(dir, Narrow(n))).c_str())); });
    } while (FindNextFileW(find, &found));
    FindClose(find);
}
