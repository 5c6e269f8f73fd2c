// The one place the files layer makes a system call that creates, changes,
// locks or flushes a file or folder, or moves its bytes. Each entry asks the
// fault hook first and tells the trace hook only after the call itself ran
// and succeeded, so a test sees the calls, not the intentions.
// Every entry returns 0 or the errno of the failure.
#pragma once
#include <sys/types.h>

#include <string>

#include "os/files.h"

namespace sys {

// openat(dir, path, flags, mode) into fd; step says which step it is.
int OpenAt(FileStep step, const std::string& name, int dir, const char* path, int flags, mode_t mode, int& fd);
int Read(const std::string& name, int fd, void* into, size_t size, ssize_t& got);
int Write(const std::string& name, int fd, const void* from, size_t size, ssize_t& put);
int Chown(const std::string& name, int fd, uid_t owner, gid_t group);
int Chmod(const std::string& name, int fd, mode_t mode);
int Truncate(const std::string& name, int fd, off_t size);
// FileStep::Sync for a file, FileStep::SyncFolder for a folder.
int Sync(FileStep step, const std::string& name, int fd);
int Rename(const std::string& name, int dir, const char* from, const char* to);
// An exclusive lock that never waits: EWOULDBLOCK when another has it.
int Lock(const std::string& name, int fd);
int SetAttribute(const std::string& name, int fd, const char* key, const void* value, size_t size);
int Remove(const std::string& name, int dir, const char* path);
// Always releases fd (set to -1), even when the close or the hook fails.
int Close(const std::string& name, int& fd);

}  // namespace sys
