// Saves: a flushed new file renamed over the old one, or the old one
// rewritten in place where a new file could not be the same.
#include "os/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/program.h"
#include "os/sys_calls.h"
#include "os/temporary_names.h"

namespace {

bool inPlaceOnly = false;
bool fileChanged = false;  // the last save opened the file to rewrite it, or renamed over it
bool bytesWritten = false;  // the last save wrote bytes, to the file or to its new file

constexpr size_t BlockSize = 65536;
constexpr int UseRewrite = -1;

int WriteAll(int fd, const uint8_t* p, size_t n, const std::string& name) {
    while (n > 0) {
        ssize_t w = 0;
        const int err = sys::Write(name, fd, p, n, w);
        if (err == EINTR) continue;
        if (err) return err;
        bytesWritten = bytesWritten || w > 0;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// Everything of src into fd from its offset on. With Zeros::AsHoles, blocks
// of zeros are skipped, not written (the caller cuts the file to the total).
enum class Zeros { Written, AsHoles };
PumpResult Pump(const Source& src, int fd, const std::string& name, Zeros zeros) {
    PumpResult r;
    if (src.fd < 0) {
        r.err = WriteAll(fd, src.data, src.size, name);
        r.total = static_cast<off_t>(src.size);
        return r;
    }
    static uint8_t block[BlockSize];
    for (;;) {
        ssize_t n = 0;
        const int err = sys::Read(src.name, src.fd, block, sizeof block, n);
        if (err == EINTR) continue;
        if (err) return {err, true, r.total};
        if (n == 0) return r;
        const auto len = static_cast<size_t>(n);
        if (zeros == Zeros::AsHoles && std::all_of(block, block + len, [](uint8_t b) { return b == 0; })) {
            if (lseek(fd, n, SEEK_CUR) < 0) return {errno, false, r.total};
        } else if (const int werr = WriteAll(fd, block, len, name)) {
            return {werr, false, r.total};
        }
        r.total += n;
    }
}

// Rewrites the file in place: the new bytes from offset 0, then the cut,
// then the flush. Never cut first: a kill between the two would leave an
// empty file.
PumpResult Rewrite(const Place& place, const std::string& name, const Source& src) {
    int fd = -1;
    struct stat st;
    PumpResult r;
    r.err = OpenEntry(FileStep::Rewrite, name, place, O_WRONLY, fd, st);
    if (r.err) return r;
    fileChanged = true;
    r = Pump(src, fd, name, Zeros::Written);
    if (!r.err) r.err = sys::Truncate(name, fd, r.total);
    if (!r.err) r.err = sys::Sync(FileStep::Sync, name, fd);
    const int closed = sys::Close(name, fd);
    if (!r.err) r.err = closed;
    return r;
}

std::vector<char> AttributeOf(int fd, const char* key) {
    for (;;) {
        const ssize_t size = fgetxattr(fd, key, nullptr, 0);
        if (size < 0) return {};
        std::vector<char> value(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(fd, key, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return value;
        }
        if (errno != ERANGE) return {};
    }
}

// The old file's own attributes onto the new one: every user.* one, and the
// SELinux label where it differs from the one the new file got. 0, or
// UseRewrite where one cannot be given.
int CopyAttributes(int from, int to, const std::string& name) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : UseRewrite;
    if (size == 0) return 0;
    std::vector<char> keys(static_cast<size_t>(size));
    size = flistxattr(from, keys.data(), keys.size());
    if (size < 0) return UseRewrite;
    for (size_t at = 0; at < static_cast<size_t>(size); at += std::strlen(keys.data() + at) + 1) {
        const char* key = keys.data() + at;
        const bool user = std::strncmp(key, "user.", 5) == 0;
        const bool label = std::strcmp(key, "security.selinux") == 0;
        if (!user && !label) continue;
        errno = 0;
        const std::vector<char> value = AttributeOf(from, key);
        if (value.empty() && errno != 0) return UseRewrite;
        if (label && AttributeOf(to, key) == value) continue;
        if (sys::SetAttribute(name, to, key, value.data(), value.size()) != 0) return UseRewrite;
    }
    return 0;
}

// A new file would not carry the old one's access-control list.
bool HasAcl(int fd) { return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0; }

// The rename reaches the disk. Some file systems cannot flush a folder
// (EINVAL), and one we may not read cannot be flushed by us: only a disk
// error counts.
int SyncFolder(const Place& place, const std::string& name) {
    if (!place.readable) return 0;
    const int err = sys::Sync(FileStep::SyncFolder, name, place.folder);
    return err == EIO ? EIO : 0;
}

}  // namespace

int NotWritable(const Place& place, const struct stat& st) {
    // Root passes any access check, so a file with no write bit at all
    // counts as read-only whoever we are.
    if (faccessat(place.folder, place.base.c_str(), W_OK, 0) != 0) return errno;
    if ((st.st_mode & 0222) == 0) return EACCES;
    return 0;
}

// The temporary beside the file, created for us alone; a leftover of an
// earlier process with our pid removed first. 0 with fd, or the errno.
int CreateTemporary(const std::string& name, int dir, const std::string& temp, mode_t mode, int& fd) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int err = sys::OpenAt(FileStep::Create, name, dir, temp.c_str(), flags, mode, fd);
    if (err == EEXIST) {
        // Our own pid in the name: only a leftover of an earlier process can hold it.
        sys::Remove(name, dir, temp.c_str());
        err = sys::OpenAt(FileStep::Create, name, dir, temp.c_str(), flags, mode, fd);
    }
    return err;
}

// The new file (now: as created) given the old one's owner, group and
// mode; a backup no more access than old, and without the group's and
// others' where the group cannot be given. 0, UseRewrite where a
// replacement cannot be the same, or the errno.
int GiveOwnerAndMode(const std::string& name, int fd, const struct stat& now, const struct stat& old, Likeness like) {
    bool groupGiven = true;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        const int err = sys::Chown(name, fd, old.st_uid, old.st_gid);
        if (err && like == Likeness::Same) return UseRewrite;
        // Not root: the file stays ours, with the group if we belong to it.
        if (err && now.st_gid != old.st_gid)
            groupGiven = sys::Chown(name, fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    }
    // After the owner: a change of owner clears the set-id bits.
    const mode_t mode = like == Likeness::Same ? (old.st_mode & 07777) : (old.st_mode & (groupGiven ? 0777 : 0700));
    return sys::Chmod(name, fd, mode);
}

// All of src into the new file, flushed; a backup's blocks of zeros left
// as holes, the file then cut to its size.
PumpResult FillTemporary(const Source& src, int fd, const std::string& name, Likeness like) {
    const bool holes = like == Likeness::Backup;
    PumpResult r = Pump(src, fd, name, holes ? Zeros::AsHoles : Zeros::Written);
    if (r.err) return r;
    if (holes)
        if (const int e = sys::Truncate(name, fd, r.total)) return {e};
    if (const int e = sys::Sync(FileStep::Sync, name, fd)) return {e, false, 0, true};
    return r;
}

// The edit lock taken on the new file (made) before the rename, so that it
// moves with the name; read-only, so that the lock keeps no file open for
// writing. 0 with lockFd, or the errno.
int LockTemporary(const std::string& name, int dir, const std::string& temp, const struct stat& made, int& lockFd) {
    lockFd = openat(dir, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat locked;
    if (lockFd < 0) return errno;
    if (fstat(lockFd, &locked) != 0 || !SameFile(locked, made)) return EACCES;
    return sys::Lock(name, lockFd);
}

// old is the file replaced (nullptr: none), oldFd open on it for its
// attributes (-1: none to copy). With Likeness::Same, an owner, group or
// attribute that cannot be given, or a folder we may not write in, gives
// UseRewrite; with Likeness::Backup the copy gets what can be given, never
// more access than old, and no attributes. On failure the entry is as it
// was and no temporary remains. Where the edit lock holds this place, the
// new file is locked before the rename, so the lock moves with it.
PumpResult Replace(Place& place, const struct stat* old, int oldFd, const std::string& name, const Source& src,
                   Likeness like, FileIdentity* made) {
    const std::string temp = TemporaryName(place.base, static_cast<uint64_t>(getpid()));
    const int dir = place.folder;
    int fd = -1;
    int lockFd = -1;
    // A new CONFIG.PX gets 0644 less the umask; a replacement starts private.
    const mode_t createMode = old || like == Likeness::Backup ? 0600 : 0644;
    if (const int err = CreateTemporary(name, dir, temp, createMode, fd)) {
        if (old && like == Likeness::Same && (err == EACCES || err == EPERM)) return {UseRewrite};
        return {err};
    }

    auto fail = [&](PumpResult r) {
        if (fd >= 0) close(fd);
        if (lockFd >= 0) close(lockFd);
        sys::Remove(name, dir, temp.c_str());
        return r;
    };

    struct stat now;
    if (fstat(fd, &now) != 0) return fail({errno});
    if (old)
        if (const int e = GiveOwnerAndMode(name, fd, now, *old, like)) return fail({e});
    if (like == Likeness::Same && oldFd >= 0)
        if (CopyAttributes(oldFd, fd, name) != 0) return fail({UseRewrite});

    PumpResult r = FillTemporary(src, fd, name, like);
    if (r.err) return fail(r);
    struct stat made_st;
    if (fstat(fd, &made_st) != 0) return fail({errno});
    if (made) *made = FileIdentity{place.shown, made_st.st_dev, made_st.st_ino, made_st.st_size, made_st.st_mtim};
    const bool moveLock = like == Likeness::Same && HeldPlace(name) == &place;
    if (moveLock)
        if (const int e = LockTemporary(name, dir, temp, made_st, lockFd)) return fail({e});
    if (const int closed = sys::Close(name, fd)) return fail({closed});
    if (const int e = sys::Rename(name, dir, temp.c_str(), place.base.c_str())) return fail({e});
    fileChanged = true;
    if (moveLock) {
        if (place.fileLock >= 0) close(place.fileLock);
        place.fileLock = lockFd;
    }
    if (HeldPlace(name) == &place) {
        place.exists = true;
        place.found = made_st;
    }
    r.err = SyncFolder(place, name);
    r.flushing = r.err != 0;
    return r;
}

PumpResult Save(const std::string& name, const Source& src, SaveOf kind) {
    fileChanged = bytesWritten = false;
    Place fresh;
    Place* place = nullptr;
    if (const int err = PlaceOf(name, fresh, place)) return {err};

    struct stat st;
    const bool exists = fstatat(place->folder, place->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return {errno};
    PumpResult r;
    if (exists && S_ISLNK(st.st_mode)) {
        // Put in the file's place since it was found: replaced, never followed.
        if (kind == SaveOf::Restore || inPlaceOnly) return {ELOOP};
        const struct stat* old = place->exists && S_ISREG(place->found.st_mode) ? &place->found : nullptr;
        r = Replace(*place, old, -1, name, src, Likeness::Same, nullptr);
    } else if (exists) {
        if (S_ISDIR(st.st_mode)) return {EISDIR};
        if (!S_ISREG(st.st_mode)) return {EACCES};
        if (const int err = NotWritable(*place, st)) return {err};
        if (inPlaceOnly || st.st_nlink > 1) return Rewrite(*place, name, src);
        int oldFd = openat(place->folder, place->base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat was;
        const bool same = oldFd >= 0 && fstat(oldFd, &was) == 0 && S_ISREG(was.st_mode) && SameFile(was, st);
        if (!same || HasAcl(oldFd)) {
            if (oldFd >= 0) close(oldFd);
            return Rewrite(*place, name, src);
        }
        r = Replace(*place, &st, oldFd, name, src, Likeness::Same, nullptr);
        close(oldFd);
    } else {
        r = Replace(*place, nullptr, -1, name, src, Likeness::Same, nullptr);
    }
    if (r.err == UseRewrite) {
        if (src.fd >= 0 && lseek(src.fd, 0, SEEK_SET) < 0) return {errno, true};
        r = Rewrite(*place, name, src);
    }
    return r;
}

[[gnu::noinline]] void ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
    const uintptr_t at = PX_CALLER_ADDRESS();
    Source src;
    src.data = data;
    src.size = size;
    if (const PumpResult r = Save(name, src); r.err) throw IoError(CodeOf(r), at, r.err);
}

void SetInPlaceSaves(bool inPlace) { inPlaceOnly = inPlace; }
SaveLeft LastSaveLeft() {
    if (fileChanged) return SaveLeft::FileChanged;
    return bytesWritten ? SaveLeft::OldFileWhole : SaveLeft::NothingWritten;
}
bool InPlaceSaves() { return inPlaceOnly; }
