// The steps that change files on Windows, each through the test hooks, and
// the facts of a file read through its handle.
#include "os/win/sys_calls.h"

#include <algorithm>

using namespace win_files;

namespace win_files {

FileFaultHook faultHook;
FileTraceHook traceHook;

// Step is not used here because it returns before the call when the hook reports an error, which
// would leave the handle open. The hook's error wins over the system's.
int CloseStep(Handle& h, const std::string& name) {
    int err = faultHook ? faultHook(FileStep::Close, name) : 0;
    const bool closed = CloseHandle(h.release()) != 0;
    if (!err && !closed) err = ErrnoOf(GetLastError());
    if (!err && traceHook) traceHook(FileStep::Close, name);
    return err;
}

// Writes go out in blocks of at most BlockSize, and a short write just moves data on: 150000 bytes
// take at least three writes, of 65536, 65536 and 18928.
int WriteAllTo(HANDLE h, const uint8_t* data, size_t size) {
    while (size > 0) {
        DWORD wrote = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, BlockSize));
        if (!WriteFile(h, data, want, &wrote, nullptr)) return ErrnoOf(GetLastError());
        // A write that succeeds with nothing written would keep this loop going for ever, so it
        // counts as a full disk.
        if (wrote == 0) return ENOSPC;
        data += wrote;
        size -= wrote;
    }
    return 0;
}

HANDLE OpenNoFollow(const std::string& name, DWORD access) {
    return CreateFileW(Widen(name).c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool InfoOf(HANDLE h, Info& info) {
    BY_HANDLE_FILE_INFORMATION bh;
    if (!GetFileInformationByHandle(h, &bh)) return false;
    info.attributes = bh.dwFileAttributes;
    info.links = bh.nNumberOfLinks;
    info.volume = bh.dwVolumeSerialNumber;
    // The cast comes first because a 32-bit value cannot be shifted by 32 bits.
    info.index = (static_cast<uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow;
    info.size = (static_cast<uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow;
    info.written = bh.ftLastWriteTime;
    return true;
}

timespec TimeOf(FILETIME ft) {
    const uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t / 10000000);
    ts.tv_nsec = static_cast<long>((t % 10000000) * 100);
    return ts;
}

// The first call returns the length with its terminator, the second without: 11, then 10, for
// C:\a\b.txt. A second result of n or more means the path has grown in between, and the name is
// then returned as given.
std::wstring FullPath(const std::string& path) {
    const std::wstring w = Widen(path);
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return w;
    full.resize(got);
    return full;
}

}  // namespace win_files

void SetFileFaultHook(FileFaultHook hook) { faultHook = std::move(hook); }
void SetFileTraceHook(FileTraceHook hook) { traceHook = std::move(hook); }
