#include "os/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/files.h"
#include "os/place.h"
#include "os/safe_text.h"
#include "os/sys_calls.h"

namespace {
bool folderLocked = false;
bool pending = false;
std::string lockedName;  // the name the lock was taken for

// A file of /proc as text, read with plain reads: no stream library in
// the program for two small files.
std::string ProcText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while (text.size() < (1u << 20) && ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The process holding a lock on the file open at fd, from the kernel's own
// list; 0 when the list cannot be read or the holder is not visible here.
pid_t HolderOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    const std::string locks = ProcText("/proc/locks");
    for (size_t at = 0; at < locks.size();) {
        size_t end = locks.find('\n', at);
        if (end == std::string::npos) end = locks.size();
        const std::string line = locks.substr(at, end - at);
        at = end + 1;
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; waiters carry "->".
        if (line.find("->") != std::string::npos) continue;
        long pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %ld %x:%x:%llu", &pid, &maj, &min, &inode) != 4) continue;
        if (inode == st.st_ino && maj == major(st.st_dev) && min == minor(st.st_dev) && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

// 0 taken, 1 held by another (holder set), -1 this kind of lock is not possible here.
int LockOn(const std::string& name, int fd, pid_t& holder) {
    const int err = sys::Lock(name, fd);
    if (err == 0) return 0;
    if (err == EWOULDBLOCK) {
        holder = HolderOf(fd);
        return 1;
    }
    return -1;
}

// The lock on the file itself, checked afterwards to be on the file that
// has the name now: a save of another editor moves its lock to its new file.
// 0 taken (or not possible here), 1 held by another.
int LockFile(const std::string& name, Place& place, pid_t& holder) {
    for (int tries = 0; tries < 8; ++tries) {
        int fd = -1;
        struct stat st;
        if (OpenEntry(FileStep::Open, name, place, O_RDONLY, fd, st) != 0) return 0;  // the load will say why
        const int got = LockOn(name, fd, holder);
        if (got != 0) {
            close(fd);
            return got == 1 ? 1 : 0;
        }
        struct stat now;
        if (fstatat(place.folder, place.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st)) {
            place.exists = true;
            place.found = st;
            place.fileLock = fd;
            return 0;
        }
        close(fd);
    }
    return 0;
}
}  // namespace

EditLockResult TakeEditLock(const std::string& name) {
    EditLockResult result;
    if (Place* place = lockedName.empty() ? nullptr : HeldPlace(lockedName)) {
        // Held, the file perhaps created only since: its own lock now.
        if (pending && place->fileLock < 0 && LockFile(lockedName, *place, result.holder) == 1) return result;
        pending = pending && place->fileLock < 0 && !FileExists(lockedName);
        result.taken = true;
        return result;
    }
    pending = false;
    folderLocked = false;

    Place place;
    if (FindPlace(name, place) != 0) {
        if (place.refusal.Untrusted()) {
            result.code = 5;
            result.refusal = std::move(place.refusal);
            return result;
        }
        // Nothing to lock that could be saved either: the load will say why.
        result.taken = true;
        return result;
    }

    // A folder, FIFO or device in its place: nothing to edit, said before the screen.
    if (place.exists && !S_ISREG(place.found.st_mode)) {
        NotAFile(place, place.found.st_mode, &result.refusal);
        result.code = 5;
        return result;
    }

    // The folder of the resolved file: no name there can be planted in the
    // lock's way, and node folders that share the file through links meet
    // here. The file as well: hard links put one file in several folders.
    if (place.readable) {
        const int got = LockOn(name, place.folder, result.holder);
        if (got == 1) return result;
        folderLocked = got == 0;
    }
    if (place.exists && S_ISREG(place.found.st_mode) && LockFile(name, place, result.holder) == 1) {
        folderLocked = false;
        return result;  // the folder's lock goes with its descriptor
    }
    pending = !place.exists;
    lockedName = name;
    HoldPlace(name, std::move(place));
    result.taken = true;
    return result;
}

bool EditLockPending() { return pending; }

bool EditLockHeld() {
    const Place* place = lockedName.empty() ? nullptr : HeldPlace(lockedName);
    return place && (folderLocked || place->fileLock >= 0);
}

void ReleaseEditLock() {
    DropHeldPlace();
    lockedName.clear();
    folderLocked = false;
    pending = false;
    SetInPlaceSaves(false);
}

std::string LockHolderText(pid_t holder) {
    if (holder <= 0) return "another process";
    std::string text = "process " + std::to_string(holder);
    std::string program = ProcText("/proc/" + std::to_string(holder) + "/comm");
    program = program.substr(0, program.find('\n'));
    // Its owner names it: shown safe.
    if (!program.empty()) text += " (" + SafeForMessage(program) + ")";
    return text;
}

void RemoveOldLockFile() {
    constexpr const char* OldName = ".plixcfg.lock";
    const int fd = open(OldName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st, now;
    // Only a small plain file can be one of ours; anything else is someone else's.
    // An older editor still running holds it: leave it to that one.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 64 && sys::Lock(OldName, fd) == 0 &&
        fstatat(AT_FDCWD, OldName, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, st))
        sys::Remove(OldName, AT_FDCWD, OldName);
    close(fd);
}
