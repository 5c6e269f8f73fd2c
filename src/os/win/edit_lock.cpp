// The one-editor lock on Windows: a byte-range lock far past the end of
// CONFIG.PX, on a handle that shares read, write and delete, so the door
// and anything else reading or writing the file are never blocked. The
// system drops it when the process ends, however it ends.
#include "os/edit_lock.h"

#include <cerrno>

#include "os/files.h"
#include "os/win/sys_calls.h"

using namespace win_files;

namespace {
HANDLE lockFile = INVALID_HANDLE_VALUE;
bool pending = false;

// Beyond any size a file of this system reaches, below the largest offset.
constexpr DWORD RangeHigh = 0x7FFFFFFF, RangeLow = 0, RangeLength = 1;
}  // namespace

namespace win_files {

int LockRange(HANDLE file, const std::string& name) {
    return Step(FileStep::Lock, name, [&] {
        OVERLAPPED at{};
        at.Offset = RangeLow;
        at.OffsetHigh = RangeHigh;
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, RangeLength, 0, &at)) return 0;
        const DWORD error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : ErrnoOf(error);
    });
}

}  // namespace win_files

EditLockResult TakeEditLock(const std::string& name) {
    EditLockResult result;
    if (EditLockHeld()) {
        result.taken = true;
        return result;
    }
    pending = false;
    int walked = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (OpenFollowed(name, GENERIC_READ, file, walked, &result.refusal)) {
        if (result.refusal.Untrusted()) {
            result.code = 5;
            return result;
        }
        // Not there yet: locked once a save has made it. Anything else the load reports.
        pending = walked == ENOENT;
        result.taken = true;
        return result;
    }
    if (const int err = LockRange(file, name)) {
        CloseHandle(file);
        if (err == EWOULDBLOCK) return result;  // another editor has it
        result.taken = true;  // this file system has no locks: nothing to share it with
        return result;
    }
    lockFile = file;
    // A file held open cannot be replaced (the system refuses the rename, and
    // a lock taken on the new file before it would leave a moment unlocked):
    // under the lock, saves rewrite the file in place.
    SetInPlaceSaves(true);
    result.taken = true;
    return result;
}

bool EditLockPending() { return pending; }

bool EditLockHeld() { return lockFile != INVALID_HANDLE_VALUE; }

void ReleaseEditLock() {
    if (lockFile != INVALID_HANDLE_VALUE) CloseHandle(lockFile);
    lockFile = INVALID_HANDLE_VALUE;
    pending = false;
    SetInPlaceSaves(false);
}

// Windows cannot say which process holds a byte-range lock.
std::string LockHolderText(pid_t) { return "another program"; }

// No earlier version ran on Windows: no lock file of its own to clear.
void RemoveOldLockFile() {}
