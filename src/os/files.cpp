#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/program.h"

namespace {

FileFaultHook faultHook;
FileTraceHook traceHook;
bool inPlaceOnly = false;

constexpr size_t BlockSize = 65536;

// One step of a file operation: the fault hook first, then the call, then
// the trace of a call that was made and succeeded. call returns 0 or errno.
template <class F>
int Step(FileStep step, const std::string& name, F&& call) {
    if (faultHook)
        if (const int err = faultHook(step, name)) return err;
    const int err = call();
    if (err == 0 && traceHook) traceHook(step, name);
    return err;
}

int ErrnoOf(bool ok) { return ok ? 0 : errno; }

// Closing always releases the descriptor, even when the close (or the hook)
// says it failed.
int CloseStep(int& fd, const std::string& name) {
    int err = faultHook ? faultHook(FileStep::Close, name) : 0;
    const bool closed = close(fd) == 0;
    if (!err && !closed) err = errno;
    fd = -1;
    if (!err && traceHook) traceHook(FileStep::Close, name);
    return err;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// "" for a bare name, so relative names stay exactly as given.
std::string DirOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& dir, const std::string& base) {
    if (dir.empty()) return base;
    return dir.back() == '/' ? dir + base : dir + "/" + base;
}

const char* DirName(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

std::string TemporaryFor(const std::string& target) {
    return Join(DirOf(target), "." + BaseOf(target) + "." + std::to_string(getpid()) + ".tmp");
}

// A file we may not write. Root passes access() for any mode, so a file with
// no write bit at all counts as read-only whoever we are.
int NotWritable(const std::string& path, const struct stat& st) {
    if (access(path.c_str(), W_OK) != 0) return errno;
    if ((st.st_mode & 0222) == 0) return EACCES;
    return 0;
}

// A new file would not carry the old one's access-control list.
bool HasAcl(const std::string& path) { return lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0; }

// The renames in dir reach the disk. Some file systems cannot flush a
// directory (EINVAL); only a disk error counts.
int SyncFolder(const std::string& dir, const std::string& name) {
    return Step(FileStep::SyncFolder, name, [&] {
        const int fd = open(DirName(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno == EACCES ? 0 : errno;  // a folder we may not read: nothing more to do
        int err = 0;
        if (fsync(fd) != 0 && errno == EIO) err = EIO;
        close(fd);
        return err;
    });
}

// Where a copy's bytes come from: memory, or a file read in blocks.
struct Source {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int fd = -1;
    std::string name;  // of the file, for the hooks
};

// Why a pump stopped: errno, and whether reading the source failed.
struct PumpResult {
    int err = 0;
    bool reading = false;
    off_t total = 0;
    bool flushing = false;  // the bytes were written; getting them to the disk failed
};

int WriteAll(int fd, const uint8_t* p, size_t n, const std::string& name) {
    while (n > 0) {
        ssize_t w = 0;
        const int err = Step(FileStep::Write, name, [&] {
            w = write(fd, p, n);
            return w < 0 ? errno : w == 0 ? ENOSPC : 0;
        });
        if (err == EINTR) continue;
        if (err) return err;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// Everything of src into fd from its offset on. With holes, blocks of
// zeros are skipped, not written (the caller cuts the file to the total).
PumpResult Pump(const Source& src, int fd, const std::string& name, bool holes) {
    PumpResult r;
    if (src.fd < 0) {
        r.err = WriteAll(fd, src.data, src.size, name);
        r.total = static_cast<off_t>(src.size);
        return r;
    }
    static uint8_t block[BlockSize];
    for (;;) {
        ssize_t n = 0;
        const int err = Step(FileStep::Read, src.name, [&] {
            n = read(src.fd, block, sizeof block);
            return n < 0 ? errno : 0;
        });
        if (err == EINTR) continue;
        if (err) return {err, true, r.total};
        if (n == 0) return r;
        const auto len = static_cast<size_t>(n);
        if (holes && std::all_of(block, block + len, [](uint8_t b) { return b == 0; })) {
            if (lseek(fd, n, SEEK_CUR) < 0) return {errno, false, r.total};
        } else if (const int werr = WriteAll(fd, block, len, name)) {
            return {werr, false, r.total};
        }
        r.total += n;
    }
}

constexpr int UseRewrite = -1;

// Rewrites the file in place: the new bytes from offset 0, then the cut,
// then the flush. Never cut first: a kill between the two would leave an
// empty file.
PumpResult Rewrite(const std::string& target, const std::string& name, const Source& src) {
    int fd = -1;
    PumpResult r;
    r.err = Step(FileStep::Rewrite, name, [&] {
        fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        return fd < 0 ? errno : 0;
    });
    if (r.err) return r;
    struct stat st;
    if (fstat(fd, &st) != 0) r.err = errno;
    else if (!S_ISREG(st.st_mode)) r.err = EACCES;
    if (!r.err) r = Pump(src, fd, name, false);
    if (!r.err) r.err = Step(FileStep::Truncate, name, [&] { return ErrnoOf(ftruncate(fd, r.total) == 0); });
    if (!r.err) r.err = Step(FileStep::Sync, name, [&] { return ErrnoOf(fsync(fd) == 0); });
    const int closed = CloseStep(fd, name);
    if (!r.err) r.err = closed;
    return r;
}

// How a new file is made to look like the one it replaces.
enum class Likeness { Same, Backup };

// A new file beside target, written whole, flushed, renamed over it, then
// the folder flushed. old is the file replaced (nullptr: none). With
// Likeness::Same, an owner or group that cannot be given, or a folder we
// may not write in, gives UseRewrite; with Likeness::Backup the copy gets
// what can be given, never more access than old. On failure target is as
// it was and no temporary remains.
PumpResult Replace(const std::string& target, const struct stat* old, const std::string& name, const Source& src,
                   Likeness like, FileIdentity* made) {
    const std::string temp = TemporaryFor(target);
    int fd = -1;
    // A new CONFIG.PX gets 0644 less the umask; a replacement starts private.
    const mode_t createMode = old || like == Likeness::Backup ? 0600 : 0644;
    auto create = [&] {
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        return fd < 0 ? errno : 0;
    };
    int err = Step(FileStep::Create, name, create);
    if (err == EEXIST) {
        // Our own pid in the name: only a leftover of an earlier process can hold it.
        unlink(temp.c_str());
        err = Step(FileStep::Create, name, create);
    }
    if (err) {
        if (old && like == Likeness::Same && (err == EACCES || err == EPERM)) return {UseRewrite};
        return {err};
    }

    auto fail = [&](PumpResult r) {
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return r;
    };

    if (old) {
        struct stat now;
        if (fstat(fd, &now) != 0) return fail({errno});
        bool groupGiven = true;
        if (now.st_uid != old->st_uid || now.st_gid != old->st_gid) {
            err = Step(FileStep::Chown, name, [&] { return ErrnoOf(fchown(fd, old->st_uid, old->st_gid) == 0); });
            if (err && like == Likeness::Same) return fail({UseRewrite});
            // Not root: the file stays ours, with the group if we belong to it.
            if (err && now.st_gid != old->st_gid)
                groupGiven = Step(FileStep::Chown, name, [&] { return ErrnoOf(fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0); }) == 0;
        }
        // After the owner: a change of owner clears the set-id bits.
        const mode_t mode = like == Likeness::Same ? (old->st_mode & 07777)
                                                   : (old->st_mode & (groupGiven ? 0777 : 0700));
        if (fchmod(fd, mode) != 0) return fail({errno});
    }

    const bool holes = like == Likeness::Backup;
    PumpResult r = Pump(src, fd, name, holes);
    if (r.err) return fail(r);
    if (holes) {
        if (const int e = Step(FileStep::Truncate, name, [&] { return ErrnoOf(ftruncate(fd, r.total) == 0); }))
            return fail({e});
    }
    if (const int e = Step(FileStep::Sync, name, [&] { return ErrnoOf(fsync(fd) == 0); }))
        return fail({e, false, 0, true});
    if (made) {
        struct stat st;
        if (fstat(fd, &st) != 0) return fail({errno});
        *made = FileIdentity{target, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    if (const int closed = CloseStep(fd, name)) return fail({closed});
    if (const int e = Step(FileStep::Rename, name, [&] { return ErrnoOf(rename(temp.c_str(), target.c_str()) == 0); }))
        return fail({e});
    r.err = SyncFolder(DirOf(target), name);
    r.flushing = r.err != 0;
    return r;
}

// The whole of src as the file name stands for, kept as it was set up.
PumpResult Save(const std::string& name, const Source& src) {
    std::string target;
    if (const int err = FollowTrustedLinks(name, target)) return {err};

    struct stat st;
    const bool exists = lstat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return {errno};
    if (exists) {
        if (S_ISDIR(st.st_mode)) return {EISDIR};
        if (!S_ISREG(st.st_mode)) return {EACCES};
        if (const int err = NotWritable(target, st)) return {err};
        if (inPlaceOnly || st.st_nlink > 1 || HasAcl(target)) return Rewrite(target, name, src);
    }
    PumpResult r = Replace(target, exists ? &st : nullptr, name, src, Likeness::Same, nullptr);
    if (r.err == UseRewrite) {
        if (src.fd >= 0 && lseek(src.fd, 0, SEEK_SET) < 0) return {errno, true};
        r = Rewrite(target, name, src);
    }
    return r;
}

int CodeOf(const PumpResult& r) { return CodeForErrno(r.err, !r.reading); }

// The names in a folder, read again only when the folder has changed since
// (its modification time moves with every entry added or removed), so the
// start-up looks through a door's folder once, not once per name.
struct FolderListing {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    bool valid = false;
    std::vector<std::string> names;
};
FolderListing listing;

const std::vector<std::string>* FolderNames(const std::string& dir) {
    struct stat st;
    if (stat(DirName(dir), &st) != 0) return nullptr;
    if (listing.valid && listing.dev == st.st_dev && listing.ino == st.st_ino &&
        listing.mtime.tv_sec == st.st_mtim.tv_sec && listing.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return &listing.names;
    DIR* d = opendir(DirName(dir));
    if (!d) return nullptr;
    listing.valid = false;
    listing.names.clear();
    while (const dirent* e = readdir(d)) listing.names.emplace_back(e->d_name);
    closedir(d);
    listing.dev = st.st_dev;
    listing.ino = st.st_ino;
    listing.mtime = st.st_mtim;
    listing.valid = true;
    return &listing.names;
}

}  // namespace

std::string ResolveName(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0) return name;  // the exact name wins

    const std::string dir = DirOf(name);
    const std::string base = BaseOf(name);
    const std::vector<std::string>* names = FolderNames(dir);
    if (!names) return name;
    std::string best;
    for (const std::string& entry : *names) {
        // Several spellings of one name: take the first in byte order, so the choice is stable.
        if (EqualNoCase(entry, base) && (best.empty() || best > entry)) best = entry;
    }
    return best.empty() ? name : Join(dir, best);
}

std::string FolderOf(const std::string& path) { return DirName(DirOf(path)); }

bool FileExists(const std::string& name) {
    struct stat st;
    return lstat(ResolveName(name).c_str(), &st) == 0;
}

int FollowTrustedLinks(const std::string& name, std::string& path, bool* untrusted) {
    if (untrusted) *untrusted = false;
    std::string p = ResolveName(name);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            path = p;  // a file a save may create
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            path = p;
            return 0;
        }
        // Anyone who may write in the folder could have planted a link to
        // a file of root's; only a link of a trusted owner is followed.
        struct stat folder;
        const bool folderOwner = stat(FolderOf(p).c_str(), &folder) == 0 && folder.st_uid == st.st_uid;
        if (st.st_uid != 0 && st.st_uid != getuid() && st.st_uid != geteuid() && !folderOwner) {
            if (untrusted) *untrusted = true;
            return EACCES;
        }
        char link[4096];
        const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0) return errno;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : Join(DirOf(p), link);
    }
    return ELOOP;
}

[[gnu::noinline]] std::vector<uint8_t> ReadBlock(const std::string& name, size_t size) {
    const uintptr_t at = PX_CALLER_ADDRESS();

    int fd = -1;
    auto fail = [&](int code) {
        if (fd >= 0) close(fd);
        throw IoError(code, at);
    };

    std::string path;
    if (const int err = FollowTrustedLinks(name, path)) fail(CodeForErrno(err, false));
    if (const int err = Step(FileStep::Open, name, [&] {
            fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            return fd < 0 ? errno : 0;
        }))
        fail(CodeForErrno(err, false));

    struct stat st;
    if (fstat(fd, &st) != 0) fail(CodeForErrno(errno, false));
    // Only a plain file we may write is the configuration; a FIFO would also block the read.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) fail(5);

    std::vector<uint8_t> data(size);
    size_t got = 0;
    while (got < size) {
        ssize_t n = 0;
        const int err = Step(FileStep::Read, name, [&] {
            n = read(fd, data.data() + got, size - got);
            return n < 0 ? errno : 0;
        });
        if (err == EINTR) continue;
        if (err) fail(CodeForErrno(err, false));
        if (n == 0) fail(100);  // shorter than one record
        got += static_cast<size_t>(n);
    }

    if (const int closed = CloseStep(fd, name)) fail(CodeForErrno(closed, false));
    return data;
}

[[gnu::noinline]] void ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
    const uintptr_t at = PX_CALLER_ADDRESS();
    Source src;
    src.data = data;
    src.size = size;
    if (const PumpResult r = Save(name, src); r.err) throw IoError(CodeOf(r), at);
}

void SetInPlaceSaves(bool inPlace) { inPlaceOnly = inPlace; }
bool InPlaceSaves() { return inPlaceOnly; }

[[gnu::noinline]] int CopyFile(const std::string& source, const std::string& destination, FileIdentity* made) {
    const uintptr_t at = PX_CALLER_ADDRESS();

    Source src;
    src.name = source;
    // A disk error while copying ends the program; anything else, a flush
    // that failed included, is only a copy that is not there.
    auto failed = [&](PumpResult r) {
        if (src.fd >= 0) close(src.fd);
        if (r.err == EIO && !r.flushing) throw IoError(r.reading ? 100 : 101, at);
        return CodeOf(r);
    };

    std::string from;
    if (const int err = FollowTrustedLinks(source, from)) return failed({err, true});
    if (const int err = Step(FileStep::Open, source, [&] {
            src.fd = open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            return src.fd < 0 ? errno : 0;
        }))
        return failed({err, true});
    struct stat st;
    if (fstat(src.fd, &st) != 0) return failed({errno, true});
    if (!S_ISREG(st.st_mode)) return failed({EISDIR, true});

    // The destination is our own file: a link of its name is replaced, never followed.
    const std::string to = ResolveName(destination);
    struct stat old;
    if (lstat(to.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) return failed({EISDIR});
        if (S_ISREG(old.st_mode))
            if (const int err = NotWritable(to, old)) return failed({err});
    }

    const PumpResult r = Replace(to, &st, destination, src, Likeness::Backup, made);
    if (r.err) return failed(r);
    close(src.fd);
    return 0;
}

[[gnu::noinline]] bool RestoreCopy(const FileIdentity& copy, const std::string& target) {
    const uintptr_t at = PX_CALLER_ADDRESS();
    if (copy.path.empty()) return false;
    Source src;
    src.name = BaseOf(copy.path);
    if (Step(FileStep::Open, src.name, [&] {
            src.fd = open(copy.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            return src.fd < 0 ? errno : 0;
        }) != 0)
        return false;
    struct stat st;
    const bool same = fstat(src.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == copy.device &&
                      st.st_ino == copy.inode && st.st_size == copy.size &&
                      st.st_mtim.tv_sec == copy.modified.tv_sec && st.st_mtim.tv_nsec == copy.modified.tv_nsec;
    if (!same) {
        close(src.fd);
        return false;
    }
    const PumpResult r = Save(target, src);
    close(src.fd);
    if (r.err) throw IoError(CodeOf(r), at);
    return true;
}

void RemoveStaleTemporaries(const std::string& name, bool underLock, bool followLinks) {
    std::string target = ResolveName(name);
    if (followLinks && FollowTrustedLinks(name, target) != 0) return;
    const std::string dir = DirOf(target);
    const std::string base = BaseOf(target);

    const std::vector<std::string>* names = FolderNames(dir);
    if (!names) return;
    std::vector<std::string> stale;
    for (const std::string& entryName : *names) {
        // ".<base>.<pid>.tmp"
        const std::string_view entry = entryName;
        constexpr std::string_view suffix = ".tmp";
        if (entry.size() < base.size() + 7 || entry[0] != '.' || !entry.ends_with(suffix)) continue;
        const std::string_view stem = entry.substr(1, entry.size() - 1 - suffix.size());
        const auto dot = stem.rfind('.');
        if (dot == std::string_view::npos || !EqualNoCase(stem.substr(0, dot), base)) continue;
        const std::string_view digits = stem.substr(dot + 1);
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
        if (pid <= 0 || pid == getpid()) continue;
        // Without the lock a live process may be saving right now; only the dead leave litter.
        if (underLock || (kill(pid, 0) != 0 && errno == ESRCH)) stale.emplace_back(entry);
    }
    for (const auto& entry : stale) unlink(Join(dir, entry).c_str());
}

int CodeForErrno(int err, bool writing) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP: return 5;
        case EROFS: return 150;
        case ENOSPC:
        case EDQUOT: return 101;
        default: return writing ? 101 : 100;
    }
}

void SetFileFaultHook(FileFaultHook hook) { faultHook = std::move(hook); }
void SetFileTraceHook(FileTraceHook hook) { traceHook = std::move(hook); }
