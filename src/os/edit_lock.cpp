#include "os/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "os/files.h"

namespace {
int folderFd = -1;
int fileFd = -1;
bool pending = false;

// The process holding a lock on the file open at fd, from the kernel's own
// list; 0 when the list cannot be read or the holder is not visible here.
pid_t HolderOf(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; waiters carry "->".
        if (line.find("->") != std::string::npos) continue;
        std::istringstream in(line);
        std::string id, kind, mode, access, where;
        long pid = 0;
        if (!(in >> id >> kind >> mode >> access >> pid >> where)) continue;
        unsigned maj = 0, min = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &maj, &min, &inode) != 3) continue;
        if (inode == st.st_ino && maj == major(st.st_dev) && min == minor(st.st_dev) && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

// 0 taken, 1 held by another (holder set), -1 this kind of lock is not possible here.
int LockOn(int fd, pid_t& holder) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EWOULDBLOCK) {
        holder = HolderOf(fd);
        return 1;
    }
    return -1;
}

void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}
}  // namespace

EditLockResult TakeEditLock(const std::string& name) {
    EditLockResult result;
    if (EditLockHeld()) {
        result.taken = true;
        return result;
    }
    pending = false;

    std::string target;
    bool untrusted = false;
    if (FollowTrustedLinks(name, target, &untrusted) != 0) {
        if (untrusted) {
            result.code = 5;
            return result;
        }
        // Nothing to lock that could be saved either: the load will say why.
        result.taken = true;
        return result;
    }

    // The folder of the resolved file: no name there can be planted in the
    // lock's way, and node folders that share the file through links meet here.
    int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool folderLocked = false;
    if (folder >= 0) {
        const int got = LockOn(folder, result.holder);
        if (got == 1) {
            close(folder);
            return result;
        }
        folderLocked = got == 0;
        if (!folderLocked) Close(folder);
    }

    struct stat st;
    const bool exists = lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    int file = -1;
    // Hard links put one file in several folders; and where the folder
    // cannot be locked, the file itself is all there is.
    if (exists && (!folderLocked || st.st_nlink > 1)) {
        file = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file >= 0) {
            const int got = LockOn(file, result.holder);
            if (got == 1) {
                close(file);
                Close(folder);
                return result;
            }
            if (got != 0) Close(file);
        }
    }

    folderFd = folder;
    fileFd = file;
    pending = !folderLocked && !exists;
    // A replacement would be a new file, out of reach of a lock on the old one.
    if (!folderLocked) SetInPlaceSaves(true);
    result.taken = true;
    return result;
}

bool EditLockPending() { return pending; }

bool EditLockHeld() { return folderFd >= 0 || fileFd >= 0; }

void ReleaseEditLock() {
    Close(folderFd);
    Close(fileFd);
    pending = false;
    SetInPlaceSaves(false);
}

std::string LockHolderText(pid_t holder) {
    if (holder <= 0) return "another process";
    std::string text = "process " + std::to_string(holder);
    std::ifstream comm("/proc/" + std::to_string(holder) + "/comm");
    std::string program;
    if (std::getline(comm, program) && !program.empty()) text += " (" + program + ")";
    return text;
}

void RemoveOldLockFile() {
    constexpr const char* OldName = ".plixcfg.lock";
    struct stat st;
    // Only a small plain file can be one of ours; anything else is someone else's.
    if (lstat(OldName, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64) return;
    const int fd = open(OldName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    // An older editor still running holds it: leave it to that one.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(OldName);
    close(fd);
}
