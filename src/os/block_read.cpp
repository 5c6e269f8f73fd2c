// Reads of the first bytes of a file, never more.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/files.h"
#include "os/place.h"
#include "os/program.h"
#include "os/sys_calls.h"

namespace {
// The first size bytes of the file name stands for, opened with flags:
// 0 with data filled (less than size where the file is shorter), or errno,
// refusal saying what was refused.
int ReadStart(const std::string& name, int flags, size_t size, std::vector<uint8_t>& data, Refusal& refusal) {
    Place fresh;
    Place* place = nullptr;
    if (const int err = PlaceOf(name, fresh, place)) {
        refusal = std::move(fresh.refusal);
        return err;
    }
    int fd = -1;
    struct stat st;
    if (const int err = OpenEntry(FileStep::Open, name, *place, flags, fd, st, &refusal)) return err;
    // Only a plain file we may write is the configuration.
    if ((flags & O_ACCMODE) != O_RDONLY && (st.st_mode & 0222) == 0) {
        close(fd);
        return EACCES;
    }
    data.resize(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = 0;
        const int err = sys::Read(name, fd, data.data() + got, size - got, n);
        if (err == EINTR) continue;
        if (err) {
            close(fd);
            return err;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return sys::Close(name, fd);
}
}  // namespace

[[gnu::noinline]] std::vector<uint8_t> ReadBlock(const std::string& name, size_t size) {
    const uintptr_t at = PX_CALLER_ADDRESS();
    std::vector<uint8_t> data;
    Refusal refusal;  // the fatal-error report has no room for it
    if (const int err = ReadStart(name, O_RDWR, size, data, refusal)) throw IoError(CodeForErrno(err, FileUse::Reading), at);
    if (data.size() < size) throw IoError(100, at);  // shorter than one record
    return data;
}

FileStartResult ReadFileStart(const std::string& name, size_t limit, std::vector<uint8_t>& bytes) {
    FileStartResult result;
    if (const int err = ReadStart(name, O_RDONLY, limit, bytes, result.refusal)) result.code = CodeForErrno(err, FileUse::Reading);
    return result;
}
