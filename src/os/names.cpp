// Names in a folder matched without regard to letter case, and the cache of
// the folder's names that keeps that cheap.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "os/files.h"
#include "os/folder_names.h"
#include "os/path_parts.h"
#include "os/place.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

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

// "" for a bare name, so relative names stay exactly as given.
std::string DirOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& base) {
    if (dir.empty()) return base;
    return dir.back() == '/' ? dir + base : dir + "/" + base;
}

}  // namespace

bool NamesEqualNoCase(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

const std::vector<std::string>* FolderNames(int dir) {
    struct stat st;
    if (fstat(dir, &st) != 0) return nullptr;
    if (listing.valid && listing.dev == st.st_dev && listing.ino == st.st_ino &&
        listing.mtime.tv_sec == st.st_mtim.tv_sec && listing.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return &listing.names;
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return nullptr;
    }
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

std::string MatchCaseIn(int dir, const std::string& base) {
    struct stat st;
    if (fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return base;  // the exact name wins
    const std::vector<std::string>* names = FolderNames(dir);
    if (!names) return base;
    std::string best;
    for (const std::string& entry : *names) {
        // Several spellings of one name: take the first in byte order, so the choice is stable.
        if (EqualNoCase(entry, base) && (best.empty() || best > entry)) best = entry;
    }
    return best.empty() ? base : best;
}

std::string ResolveName(const std::string& name) {
    const std::string dir = DirOf(name);
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return name;
    const std::string base = MatchCaseIn(fd, BaseOf(name));
    close(fd);
    return Join(dir, base);
}

std::string FolderOf(const std::string& path) {
    const std::string dir = DirOf(path);
    return dir.empty() ? "." : dir;
}

bool FileExists(const std::string& name) {
    if (const Place* place = HeldPlace(name)) {
        struct stat st;
        return fstatat(place->folder, place->base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    struct stat st;
    return lstat(ResolveName(name).c_str(), &st) == 0;
}
