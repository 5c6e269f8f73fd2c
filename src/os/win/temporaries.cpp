// The temporaries of a save, and those a killed save left behind, on Windows.
#include "os/win/place.h"

#include "os/files.h"
#include "os/path_parts.h"
#include "os/temporary_names.h"

using namespace win_files;

namespace win_files {

std::string TemporaryFor(const std::string& target) {
    return Join(DirOf(target), TemporaryName(BaseOf(target), GetCurrentProcessId()));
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

void RemoveStaleTemporaries(const std::string& name, StaleTemporaries which, TemporariesBeside where) {
    std::string target = ResolveName(name);
    if (where == TemporariesBeside::File) {
        std::string followed;
        if (FollowTrustedLinks(name, followed).err == 0) target = followed;
    }
    const std::string dir = DirOf(target);
    const std::string base = BaseOf(target);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(Widen(Join(dir.empty() ? "." : dir, "*")).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    const DWORD self = GetCurrentProcessId();
    do {
        const std::string n = Narrow(found.cFileName);
        // A number past a process id's range is someone else's name: left alone.
        const std::optional<uint64_t> owner = TemporaryOwner(n, base);
        if (!owner) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const auto pid = static_cast<DWORD>(*owner);
        if (pid == self || (which == StaleTemporaries::OfEndedProcesses && ProcessAlive(pid))) continue;
        Step(FileStep::Remove, name, [&] { return LastErrno(DeleteFileW(Widen(Join(dir, n)).c_str())); });
    } while (FindNextFileW(find, &found));
    FindClose(find);
}
