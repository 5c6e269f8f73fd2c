/*
 * Wraps the POSIX file calls so that one helper, Call, sets the order for nearly all of them: the
 * fault hook may refuse, the system call runs, its errno is taken at once, then the trace hook
 * hears of it. Results such as a descriptor or a byte count go out by reference. Close keeps an
 * order of its own. Both hooks are shared by the whole process, without a lock.
 */
#include "os/sys_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace {
FileFaultHook faultHook;
FileTraceHook traceHook;

template <class F>
int Call(FileStep step, const std::string& name, F&& call) {
    // A nonzero answer becomes the result and the call is skipped, so fd, got and put keep what
    // the caller had in them.
    if (faultHook)
        if (const int err = faultHook(step, name)) return err;
    // errno is read before the trace hook runs, which could change it.
    if (!call()) return errno;
    if (traceHook) traceHook(step, name);
    return 0;
}
}  // namespace

void SetFileFaultHook(FileFaultHook hook) { faultHook = std::move(hook); }
void SetFileTraceHook(FileTraceHook hook) { traceHook = std::move(hook); }

namespace sys {

int OpenAt(FileStep step, const std::string& name, int dir, const char* path, int flags, mode_t mode, int& fd) {
    return Call(step, name, [&] { return (fd = openat(dir, path, flags | O_CLOEXEC, mode)) >= 0; });
}

int Read(const std::string& name, int fd, void* into, size_t size, ssize_t& got) {
    return Call(FileStep::Read, name, [&] { return (got = read(fd, into, size)) >= 0; });
}

int Write(const std::string& name, int fd, const void* from, size_t size, ssize_t& put) {
    const int err = Call(FileStep::Write, name, [&] { return (put = write(fd, from, size)) >= 0; });
    // No progress without an error counts as a full disk, so a loop over the remaining bytes
    // cannot spin. A size of 0 ends here too.
    return err ? err : put == 0 ? ENOSPC : 0;
}

int Chown(const std::string& name, int fd, uid_t owner, gid_t group) {
    return Call(FileStep::Chown, name, [&] { return fchown(fd, owner, group) == 0; });
}

int Chmod(const std::string& name, int fd, mode_t mode) {
    return Call(FileStep::Chmod, name, [&] { return fchmod(fd, mode) == 0; });
}

int Truncate(const std::string& name, int fd, off_t size) {
    return Call(FileStep::Truncate, name, [&] { return ftruncate(fd, size) == 0; });
}

int Sync(FileStep step, const std::string& name, int fd) {
    return Call(step, name, [&] { return fsync(fd) == 0; });
}

int Rename(const std::string& name, int dir, const char* from, const char* to) {
    return Call(FileStep::Rename, name, [&] { return renameat(dir, from, dir, to) == 0; });
}

int Lock(const std::string& name, int fd) {
    return Call(FileStep::Lock, name, [&] { return flock(fd, LOCK_EX | LOCK_NB) == 0; });
}

int SetAttribute(const std::string& name, int fd, const char* key, const void* value, size_t size) {
    return Call(FileStep::SetAttribute, name, [&] { return fsetxattr(fd, key, value, size, 0) == 0; });
}

int Remove(const std::string& name, int dir, const char* path) {
    return Call(FileStep::Remove, name, [&] { return unlinkat(dir, path, 0) == 0; });
}

int Close(const std::string& name, int& fd) {
    // Not through Call: a refusal by the hook must not keep close from running, or the descriptor
    // would leak.
    int err = faultHook ? faultHook(FileStep::Close, name) : 0;
    const bool closed = close(fd) == 0;
    if (!err && !closed) err = errno;
    fd = -1;
    if (!err && traceHook) traceHook(FileStep::Close, name);
    return err;
}

}  // namespace sys
