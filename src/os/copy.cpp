// The start-up copy of a file, and putting it back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/files.h"
#include "os/path_parts.h"
#include "os/place.h"
#include "os/program.h"
#include "os/save.h"
#include "os/sys_calls.h"

[[gnu::noinline]] int CopyFile(const std::string& source, const std::string& destination, FileIdentity* made) {
    const uintptr_t at = PX_CALLER_ADDRESS();

    Source src;
    src.name = source;
    // A disk error while copying ends the program; anything else, a flush
    // that failed included, is only a copy that is not there.
    auto failed = [&](PumpResult r) {
        // Every failing path goes through here, so the source is closed in one place; it may not
        // have been opened yet.
        if (src.fd >= 0) close(src.fd);
        if (r.err == EIO && !r.flushing) throw IoError(r.reading ? 100 : 101, at);
        return CodeOf(r);
    };

    Place fresh;
    Place* from = nullptr;
    // The true marks an error on the reading side, so a disk error here is thrown as 100 and not
    // 101.
    if (const int err = PlaceOf(source, fresh, from)) return failed({err, true});
    struct stat st;
    if (const int err = OpenEntry(FileStep::Open, source, *from, O_RDONLY, src.fd, st)) return failed({err, true});

    // The destination is our own file: a link of its name is replaced, never followed.
    Place to;
    if (const int err = FindPlace(destination, to, LastLink::NotFollowed)) return failed({err});
    if (to.exists) {
        if (S_ISDIR(to.found.st_mode)) return failed({EISDIR});
        if (S_ISREG(to.found.st_mode))
            if (const int err = NotWritable(to, to.found)) return failed({err});
    }

    const PumpResult r = Replace(to, &st, -1, destination, src, Likeness::Backup, made);
    if (r.err) return failed(r);
    close(src.fd);
    return 0;
}

[[gnu::noinline]] bool RestoreCopy(const FileIdentity& copy, const std::string& target) {
    const uintptr_t at = PX_CALLER_ADDRESS();
    if (copy.path.empty()) return false;
    Source src;
    src.name = BaseOf(copy.path);
    Place place;
    if (FindPlace(copy.path, place, LastLink::NotFollowed) != 0 || !place.exists) return false;
    if (sys::OpenAt(FileStep::Open, src.name, place.folder, place.base.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, src.fd) != 0)
        return false;
    struct stat st;
    const bool same = fstat(src.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == copy.device &&
                      st.st_ino == copy.inode && st.st_size == copy.size &&
                      st.st_mtim.tv_sec == copy.modified.tv_sec && st.st_mtim.tv_nsec == copy.modified.tv_nsec;
    if (!same) {
        close(src.fd);
        return false;
    }
    const PumpResult r = Save(target, src, SaveOf::Restore);
    close(src.fd);
    if (r.err) throw IoError(CodeOf(r), at);
    return true;
}
