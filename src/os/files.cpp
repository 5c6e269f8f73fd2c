#include "os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/program.h"

namespace {

FileFaultHook faultHook;

// The hook sees the name the caller gave, so a test can aim at one file of a copy.
int Fault(FileStep step, const std::string& name) { return faultHook ? faultHook(step, name) : 0; }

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

std::string TemporaryFor(const std::string& target) {
    return Join(DirOf(target), "." + BaseOf(target) + "." + std::to_string(getpid()) + ".tmp");
}

// Where a save of name lands: the resolved name, with symbolic links followed
// to the file they name (which need not exist yet). 0 or an errno.
int FinalPath(const std::string& name, std::string& out) {
    std::string p = ResolveName(name);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            out = p;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = p;
            return 0;
        }
        char link[4096];
        const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
        if (n < 0) return errno;
        link[n] = '\0';
        p = link[0] == '/' ? std::string(link) : Join(DirOf(p), link);
    }
    return ELOOP;
}

// A file we may not write. Root passes access() for any mode, so a file with
// no write bit at all counts as read-only whoever we are.
int NotWritable(const std::string& path, const struct stat& st) {
    if (access(path.c_str(), W_OK) != 0) return errno;
    if ((st.st_mode & 0222) == 0) return EACCES;
    return 0;
}

int SyncDirectory(const std::string& dir) {
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;  // the rename is done; nothing more we can do for it
    int err = 0;
    // Some file systems cannot sync a directory (EINVAL); only a disk error counts.
    if (fsync(fd) != 0 && errno == EIO) err = EIO;
    close(fd);
    return err;
}

// The one safe way to write a file: a new temporary beside the target,
// written whole, flushed, renamed over it. On failure the target is as it
// was and no temporary remains. 0 or the errno of the failing step.
int SafeReplace(const std::string& name, const uint8_t* data, size_t size, bool flush = true) {
    std::string target;
    if (const int err = FinalPath(name, target)) return err;

    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return EACCES;
        if (const int err = NotWritable(target, st)) return err;
    }

    const std::string temp = TemporaryFor(target);
    if (const int err = Fault(FileStep::Create, name)) return err;
    // A new file gets 0644 less the umask; a replacement gets the old bits below.
    const mode_t createMode = exists ? 0600 : 0644;
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0 && errno == EEXIST) {
        // Our own pid in the name: only a leftover of an earlier process can hold it.
        unlink(temp.c_str());
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    }
    if (fd < 0) return errno;

    auto fail = [&](int err) {
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return err;
    };

    if (exists && fchmod(fd, st.st_mode & 07777) != 0) return fail(errno);

    size_t done = 0;
    while (done < size) {
        if (const int err = Fault(FileStep::Write, name)) return fail(err);
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) return fail(ENOSPC);
        done += static_cast<size_t>(n);
    }

    if (flush) {
        if (const int err = Fault(FileStep::Sync, name)) return fail(err);
        if (fsync(fd) != 0) return fail(errno);
    }

    if (const int err = Fault(FileStep::Close, name)) return fail(err);
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);

    if (const int err = Fault(FileStep::Rename, name)) return fail(err);
    if (rename(temp.c_str(), target.c_str()) != 0) return fail(errno);

    return flush ? SyncDirectory(DirOf(target)) : 0;
}

}  // namespace

std::string ResolveName(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0) return name;  // the exact name wins

    const std::string dir = DirOf(name);
    const std::string base = BaseOf(name);
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string best;
    while (const dirent* e = readdir(d)) {
        // Several spellings of one name: take the first in byte order, so the choice is stable.
        if (EqualNoCase(e->d_name, base) && (best.empty() || best > e->d_name)) best = e->d_name;
    }
    closedir(d);
    return best.empty() ? name : Join(dir, best);
}

bool FileExists(const std::string& name) {
    struct stat st;
    return lstat(ResolveName(name).c_str(), &st) == 0;
}

[[gnu::noinline]] std::vector<uint8_t> ReadBlock(const std::string& name, size_t size) {
    const uintptr_t at = PX_CALLER_ADDRESS();
    const std::string path = ResolveName(name);

    int fd = -1;
    auto fail = [&](int code) {
        if (fd >= 0) close(fd);
        throw IoError(code, at);
    };

    if (const int err = Fault(FileStep::Open, name)) fail(CodeForErrno(err, false));
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(CodeForErrno(errno, false));

    struct stat st;
    if (fstat(fd, &st) != 0) fail(CodeForErrno(errno, false));
    // Only a plain file we may write is the configuration; a FIFO would also block the read.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) fail(5);

    std::vector<uint8_t> data(size);
    size_t got = 0;
    while (got < size) {
        if (const int err = Fault(FileStep::Read, name)) fail(CodeForErrno(err, false));
        const ssize_t n = read(fd, data.data() + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(CodeForErrno(errno, false));
        }
        if (n == 0) fail(100);  // shorter than one record
        got += static_cast<size_t>(n);
    }

    if (const int err = Fault(FileStep::Close, name)) fail(CodeForErrno(err, false));
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) fail(CodeForErrno(errno, false));
    return data;
}

[[gnu::noinline]] void ReplaceFile(const std::string& name, const uint8_t* data, size_t size) {
    const uintptr_t at = PX_CALLER_ADDRESS();
    if (const int err = SafeReplace(name, data, size)) throw IoError(CodeForErrno(err, true), at);
}

[[gnu::noinline]] int CopyFile(const std::string& source, const std::string& destination, bool flush) {
    const uintptr_t at = PX_CALLER_ADDRESS();

    int fd = -1;
    // A disk error ends the program; anything else is only a failed copy.
    auto readFailed = [&](int err) {
        if (fd >= 0) close(fd);
        if (err == EIO) throw IoError(100, at);
        return CodeForErrno(err, false);
    };

    if (const int err = Fault(FileStep::Open, source)) return readFailed(err);
    fd = open(ResolveName(source).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return readFailed(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) return readFailed(errno);
    if (!S_ISREG(st.st_mode)) return readFailed(EISDIR);

    // The whole source first: the destination is replaced only by a complete copy.
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (;;) {
        if (const int err = Fault(FileStep::Read, source)) return readFailed(err);
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return readFailed(errno);
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    if (const int err = Fault(FileStep::Close, source)) return readFailed(err);
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) return readFailed(errno);

    const int err = SafeReplace(destination, data.data(), data.size(), flush);
    if (err == EIO) throw IoError(101, at);
    return err == 0 ? 0 : CodeForErrno(err, true);
}

void RemoveStaleTemporaries(const std::string& name) {
    std::string target;
    if (FinalPath(name, target) != 0) return;
    const std::string dir = DirOf(target);
    const std::string base = BaseOf(target);

    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(d)) {
        // ".<base>.<pid>.tmp"
        const std::string_view entry = e->d_name;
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
        // A live process may be saving right now; only the dead leave litter.
        if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(entry);
    }
    closedir(d);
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
        case EISDIR: return 5;
        case EROFS: return 150;
        case ENOSPC:
        case EDQUOT: return 101;
        default: return writing ? 101 : 100;
    }
}

void SetFileFaultHook(FileFaultHook hook) { faultHook = std::move(hook); }
