// The walk from a name to the file it stands for, and whose links it follows.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>

#include "os/files.h"
#include "os/place.h"
#include "os/safe_text.h"
#include "os/sys_calls.h"

namespace {

// The 40th link is still followed; the 41st ends the walk with ELOOP, so links that lead to each
// other cannot keep it going forever.
constexpr int MaxHops = 40;

using Kind = Refusal::Kind;

// Keyed by the name exactly as the caller spells it, so another spelling of the same file finds
// nothing here. Each Place owns its descriptors, which close when its entry is replaced or
// cleared.
std::map<std::string, std::unique_ptr<Place>> held;

// Anyone who may write in a folder could have planted a link there to a
// file of root's: only root's links and our own are followed, whoever owns
// the folder.
bool TrustedOwner(uid_t owner) { return owner == 0 || owner == getuid() || owner == geteuid(); }

// An account other than root and us may create or remove names in the
// folder: it owns it, or the folder's group or others may write. An access
// control list needs no look of its own: with one, the group bits are its
// mask, and no entry gives more than the mask lets through.
bool WritableByOthers(const struct stat& dir) { return !TrustedOwner(dir.st_uid) || (dir.st_mode & 022) != 0; }

// A name in dir (entry: nullptr where it is missing) that another account
// may swap at any moment. With the sticky bit, only its owner and the
// folder's may remove it.
bool Swappable(const struct stat& dir, const struct stat* entry) {
    if (!WritableByOthers(dir)) return false;
    if (!(dir.st_mode & S_ISVTX) || !TrustedOwner(dir.st_uid)) return true;
    return !entry || !TrustedOwner(entry->st_uid);
}

// A file or symbolic link with more than one name, in a folder another
// account may write, might be that account's link to a file it has no
// right to. It is used only where each account that may write the folder
// could have made the link under the kernel's protected_hardlinks rule:
// the file is its own, or (a plain file, neither setuid nor setgid) it may
// open the file for reading and writing.
bool LinkCouldBeTheirs(const struct stat& dir, const struct stat& file) {
    if (file.st_nlink <= 1 || !WritableByOthers(dir)) return true;
    const bool othersMayWriteFolder = (dir.st_mode & 022) != 0;
    if (file.st_uid == dir.st_uid && !othersMayWriteFolder) return true;
    if (!S_ISREG(file.st_mode) || (file.st_mode & (S_ISUID | S_ISGID))) return false;
    const bool othersReadWrite = (file.st_mode & 006) == 006;
    const bool groupReadWrite = file.st_gid == dir.st_gid && (file.st_mode & 060) == 060;
    if (!TrustedOwner(dir.st_uid) && file.st_uid != dir.st_uid && !othersReadWrite) return false;
    if ((dir.st_mode & 020) && !othersReadWrite && !groupReadWrite) return false;
    if ((dir.st_mode & 002) && !othersReadWrite) return false;
    return true;
}

// The link's folder is dir: EACCES, said in refusal, where its other names
// make it a link nobody trusted placed; 0 otherwise.
int CheckNames(int dir, const struct stat& st, const std::string& shown, Refusal& refusal) {
    if (st.st_nlink <= 1 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return 0;
    struct stat folder;
    if (fstat(dir, &folder) != 0) return errno;
    if (LinkCouldBeTheirs(folder, st)) return 0;
    refusal = {Kind::HardLink, shown};
    refusal.owner = st.st_uid;
    refusal.names = st.st_nlink;
    refusal.symbolic = S_ISLNK(st.st_mode);
    return EACCES;
}

// Empty parts vanish, so "/a//b/" gives a and b, and "/" gives nothing. Whether the path was
// absolute is lost here; Walk looks at the first character for that.
std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) parts.emplace_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return parts;
}

std::string JoinShown(const std::string& dir, const std::string& part) {
    if (dir.empty()) return part;
    return dir.back() == '/' ? dir + part : dir + "/" + part;
}

// The folder fd leads to, open for reading where we may (fsync and flock
// need that), else for lookups only.
void Settle(int& dir, Place& place) {
    // Reopening "." through dir stays on the very folder the walk reached, whatever its path leads
    // to by now.
    const int readable = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) {
        close(dir);
        dir = readable;
    }
    place.folder = dir;
    place.readable = readable >= 0;
    dir = -1;
}

int Walk(const std::string& name, Place& place, LastLink lastLink);

// $PWD holds a name that another account may swap: a lexical walk from "/",
// each folder's links followed by the system as the shell's cd followed them.
bool PathSwappable(const std::string& path) {
    int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool swappable = false;
    for (const std::string& part : Components(path)) {
        struct stat folder, entry;
        if (dir < 0 || fstat(dir, &folder) != 0) break;
        const bool exists = fstatat(dir, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        if (Swappable(folder, exists ? &entry : nullptr)) {
            swappable = true;
            break;
        }
        const int next = openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    if (dir >= 0) close(dir);
    return swappable;
}

std::string CurrentFolderShown() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

// The current folder as the shell reached it ($PWD, while it still leads
// here): a link the sysop's cd went through is on the folder's path as much
// as one in a name. Where $PWD no longer leads here, another account may
// have swapped a name on its path for a folder of its own choosing since the
// cd: refused when it could (a name of $PWD's is in a folder it may write)
// and it gained by it (it may not write here). EACCES when refused; 0
// otherwise, refusal saying why. What it found is kept for the same $PWD
// and folder: the walk of $PWD is not made again for every name.
bool folderEntered = false;  // by EnterFolder: reached by its name, whatever $PWD says

int CheckWorkingFolderPath(Refusal& refusal) {
    if (folderEntered) return 0;
    static std::string checkedPath;
    static dev_t checkedDev = 0;
    static ino_t checkedIno = 0;
    static Refusal checkedResult;
    const char* pwd = std::getenv("PWD");
    struct stat here;
    if (!pwd || pwd[0] != '/' || stat(".", &here) != 0) return 0;
    if (checkedPath != pwd || checkedDev != here.st_dev || checkedIno != here.st_ino) {
        checkedPath = pwd;
        checkedDev = here.st_dev;
        checkedIno = here.st_ino;
        checkedResult = {};
        struct stat there;
        Place place;
        // Only a $PWD that really names this folder tells how it was reached;
        // the walk must end here too, or the path changed between the looks.
        const bool leadsHere = stat(pwd, &there) == 0 && SameFile(there, here);
        const int walked = leadsHere ? Walk(pwd, place, LastLink::Followed) : ENOENT;
        if (walked == EACCES && place.refusal.Untrusted()) {
            checkedResult = place.refusal;
        } else if (!(walked == 0 && place.exists && SameFile(place.found, here)) && !WritableByOthers(here) &&
                   PathSwappable(pwd)) {
            checkedResult = {Kind::SwappedFolder, pwd};
            checkedResult.here = CurrentFolderShown();
        }
    }
    if (!checkedResult.Untrusted()) return 0;
    refusal = checkedResult;
    return EACCES;
}

}  // namespace

Place& Place::operator=(Place&& other) noexcept {
    if (this != &other) {
        if (folder >= 0) close(folder);
        if (fileLock >= 0) close(fileLock);
        folder = other.folder;
        readable = other.readable;
        base = std::move(other.base);
        shown = std::move(other.shown);
        exists = other.exists;
        found = other.found;
        fileLock = other.fileLock;
        refusal = std::move(other.refusal);
        other.folder = other.fileLock = -1;
    }
    return *this;
}

Place::~Place() {
    if (folder >= 0) close(folder);
    if (fileLock >= 0) close(fileLock);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int FindPlace(const std::string& name, Place& place, LastLink lastLink) {
    place = Place{};
    if (!name.empty() && name[0] != '/')
        if (const int err = CheckWorkingFolderPath(place.refusal)) return err;
    return Walk(name, place, lastLink);
}

namespace {
// One walk under way: the folder reached so far, the parts still ahead.
class Walker {
public:
    Walker(Place& place, LastLink lastLink) : place_(place), followLast_(lastLink == LastLink::Followed) {}
    ~Walker() {
        if (dir_ >= 0) close(dir_);
    }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;
    int Run(const std::string& name);

private:
    int FollowLink(int fd, const struct stat& st, const std::string& shown);
    int Arrive(const std::string& part, const std::string& shown, const struct stat* st);
    int Descend(int fd, const struct stat& st, const std::string& shown);

    Place& place_;
    const bool followLast_;
    std::deque<std::string> parts_;
    int dir_ = -1;
    std::string shownDir_;
    bool asGiven_ = true;  // case matching is for the name the caller gave, not for a link's text
    int hops_ = 0;
};

int Walker::Run(const std::string& name) {
    if (name.empty()) return ENOENT;
    parts_ = Components(name);
    const bool absolute = name[0] == '/';
    dir_ = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return errno;
    shownDir_ = absolute ? "/" : "";
    if (parts_.empty()) return EISDIR;
    while (!parts_.empty()) {
        std::string part = std::move(parts_.front());
        parts_.pop_front();
        const bool last = parts_.empty();
        if (part == "." && !last) continue;
        if (last && asGiven_ && part != "." && part != "..") part = MatchCaseIn(dir_, part);
        const std::string shown = JoinShown(shownDir_, part);

        // Opened first, then looked at: what is checked is what is used.
        const int fd = openat(dir_, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && last) return Arrive(part, shown, nullptr);  // a file a save may create
            return errno;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            const int err = errno;
            close(fd);
            return err;
        }
        int err = 0;
        if (S_ISLNK(st.st_mode) && (!last || followLast_)) {
            err = FollowLink(fd, st, shown);
        } else if (last) {
            close(fd);
            return Arrive(part, shown, &st);
        } else {
            err = Descend(fd, st, shown);
        }
        if (err) return err;
    }
    return EISDIR;  // ended on "." or ".."
}

// The link open at fd (closed here): its text put before the parts still
// ahead, where its owner and its names let it be followed.
int Walker::FollowLink(int fd, const struct stat& st, const std::string& shown) {
    if (!TrustedOwner(st.st_uid)) {
        close(fd);
        place_.refusal = {Kind::Link, shown};
        place_.refusal.owner = st.st_uid;
        place_.refusal.symbolic = true;
        return EACCES;
    }
    if (const int err = CheckNames(dir_, st, shown, place_.refusal)) {
        close(fd);
        return err;
    }
    char text[4096];
    const ssize_t n = readlinkat(fd, "", text, sizeof text - 1);
    const int err = errno;
    close(fd);
    if (n < 0) return err;
    if (++hops_ > MaxHops) return ELOOP;
    text[n] = '\0';
    std::deque<std::string> more = Components(text);
    if (more.empty()) return ENOENT;
    parts_.insert(parts_.begin(), more.begin(), more.end());
    if (text[0] == '/') {
        close(dir_);
        dir_ = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_ < 0) return errno;
        shownDir_ = "/";
    }
    asGiven_ = false;
    return 0;
}

// The walk's end: the entry (st: nullptr where it is missing) in the
// folder reached, which the place takes.
int Walker::Arrive(const std::string& part, const std::string& shown, const struct stat* st) {
    if (st && followLast_)
        if (const int err = CheckNames(dir_, *st, shown, place_.refusal)) return err;
    place_.base = part;
    place_.shown = shown;
    if (st) {
        place_.exists = true;
        place_.found = *st;
    }
    Settle(dir_, place_);
    return 0;
}

// On into the folder open at fd (closed here when it is none).
int Walker::Descend(int fd, const struct stat& st, const std::string& shown) {
    if (!S_ISDIR(st.st_mode)) {
        close(fd);
        return ENOTDIR;
    }
    close(dir_);
    dir_ = fd;
    shownDir_ = shown;
    return 0;
}

int Walk(const std::string& name, Place& place, LastLink lastLink) {
    place = Place{};
    return Walker(place, lastLink).Run(name);
}
}  // namespace

Place* HeldPlace(const std::string& name) {
    const auto it = held.find(name);
    return it == held.end() ? nullptr : it->second.get();
}

void HoldPlace(const std::string& name, Place&& place) { held[name] = std::make_unique<Place>(std::move(place)); }

void DropHeldPlace() { held.clear(); }

// The result is borrowed either way: from the held map, or from fresh, which must outlive it. A
// held place is returned without a walk and leaves fresh untouched.
int PlaceOf(const std::string& name, Place& fresh, Place*& place) {
    place = HeldPlace(name);
    if (place) return 0;
    place = &fresh;
    return FindPlace(name, fresh);
}

int NotAFile(const Place& place, mode_t mode, Refusal* refusal) {
    if (refusal) {
        *refusal = {Kind::NotAFile, place.shown};
        refusal->mode = mode;
    }
    return S_ISDIR(mode) ? EISDIR : EACCES;
}

std::string NotAFileMessage(const Refusal& refusal) {
    if (refusal.kind != Kind::NotAFile || refusal.link.empty()) return "";
    const mode_t m = refusal.mode;
    const char* what = S_ISDIR(m)                   ? "a folder"
                       : S_ISFIFO(m)                ? "a FIFO"
                       : S_ISCHR(m) || S_ISBLK(m)   ? "a device"
                       : S_ISSOCK(m)                ? "a socket"
                                                    : "not a plain file";
    return SafeForMessage(refusal.link) + " is " + what + (std::string(what).starts_with("a ") ? ", not a file" : "");
}

int OpenEntry(FileStep step, const std::string& name, const Place& place, int flags, int& fd, struct stat& st,
              Refusal* refusal) {
    struct stat before;
    if (fstatat(place.folder, place.base.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(before.st_mode)) return ELOOP;  // put there since the walk: never followed
    // Not opened at all: opening a device may do something.
    if (!S_ISREG(before.st_mode)) return NotAFile(place, before.st_mode, refusal);
    if (const int err = sys::OpenAt(step, name, place.folder, place.base.c_str(),
                                    flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, fd))
        return err;
    int err = 0;
    if (fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = NotAFile(place, st.st_mode, refusal);
    else if (!SameFile(st, before)) err = EACCES;
    if (err) {
        close(fd);
        fd = -1;
    }
    return err;
}

WalkResult FollowTrustedLinks(const std::string& name, std::string& path) {
    Place place;
    const int err = FindPlace(name, place);
    if (err == 0) path = place.shown;
    return {err, std::move(place.refusal)};
}

WalkResult EnterFolder(const std::string& dir) {
    Place place;
    if (const int err = FindPlace(dir, place)) return {err, std::move(place.refusal)};
    if (!place.exists) return {ENOENT};
    if (!S_ISDIR(place.found.st_mode)) return {ENOTDIR};
    int fd = openat(place.folder, place.base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = openat(place.folder, place.base.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {errno};
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0) err = errno;
    else if (!SameFile(st, place.found)) err = EACCES;
    else if (fchdir(fd) != 0) err = errno;
    close(fd);
    if (err == 0) folderEntered = true;
    return {err};
}


std::string UntrustedLinkMessage(const Refusal& refused, const std::string& program, const std::string& otherWayOut) {
    if (!refused.Untrusted()) return "";
    if (refused.kind == Kind::SwappedFolder)
        return "the folder you are in, " + SafeForMessage(refused.here) + ", is not the one $PWD names, " +
               SafeForMessage(refused.link) +
               ": another account may write a folder on that path and could have swapped it since your `cd`, "
               "so nothing here is used; `cd` to it again" +
               (otherWayOut.empty() ? "" : ", or " + otherWayOut);
    std::string owner;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(refused.owner, &pw, buffer, sizeof buffer, &found) == 0 && found) owner = SafeForMessage(pw.pw_name);
    const std::string who = owner.empty() ? "user " + std::to_string(refused.owner) : owner;
    if (refused.kind == Kind::HardLink)
        return std::string(refused.symbolic ? "the symbolic link " : "the file ") + SafeForMessage(refused.link) +
               " belongs to " + who + " and has " + std::to_string(refused.names) +
               " names, in a folder another account may write, so it is not used: that account could have "
               "linked it there; fs.protected_hardlinks=1 keeps such links from being made";
    std::string text = "the symbolic link " + SafeForMessage(refused.link) + " belongs to " + who +
                       ", not to root or you, so it is not followed; ";
    if (owner.empty()) return text + "run as user " + std::to_string(refused.owner) + ", or make the link as root";
    return text + "run as " + owner + ": `runuser -u " + owner + " -- " + program + "`, or make the link as root";
}
