#include "os/edit_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
pid_t HolderIn(int fd) {
    // The holder writes its id just after taking the lock: give it a moment.
    for (int attempt = 0; attempt < 10; ++attempt) {
        char text[24] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        if (pid > 0) return static_cast<pid_t>(pid);
        ::usleep(10000);
    }
    return 1;
}
}  // namespace

pid_t TakeEditLock(const std::string& name) {
    // Kept open for the life of the process: closing it would drop the lock.
    // Read-only, so that the running program holds no file open for writing
    // between saves (a file system can then still be remounted read-only).
    static int fd = -1;
    if (fd >= 0) return 0;
    const int f = ::open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (f < 0) return 0;  // a folder we cannot write in: nothing to guard
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        const pid_t holder = HolderIn(f);
        ::close(f);
        return holder;
    }
    fd = f;
    // The holder's id, for the one turned away and for a sysop who looks.
    // Fixed width, written over the last holder's id: no truncation to wait for.
    const int w = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (w >= 0) {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
        if (n > 0) {
            [[maybe_unused]] ssize_t written = ::write(w, text, static_cast<size_t>(n));
        }
        ::close(w);
    }
    return 0;
}
