#include "edit_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

pid_t TakeEditLock(const std::string& name) {
    // Kept open for the life of the process: closing it would drop the lock.
    static int fd = -1;
    if (fd >= 0) return 0;
    const int f = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (f < 0) return 0;  // a folder we cannot write in: nothing to guard
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(f, F_SETLK, &lock) != 0) {
        struct flock holder {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        pid_t pid = 1;
        if (::fcntl(f, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK) pid = holder.l_pid;
        ::close(f);
        return pid > 0 ? pid : 1;
    }
    fd = f;
    // The holder's id, for a sysop who looks at the file.
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) == 0 && n > 0) {
        [[maybe_unused]] ssize_t w = ::pwrite(fd, text, static_cast<size_t>(n), 0);
    }
    return 0;
}
