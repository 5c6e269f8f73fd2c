#include "plixconf/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "os/edit_lock.h"
#include "os/error_words.h"
#include "os/files.h"
#include "os/program.h"

namespace {

const std::string ConfigName = ConfigFileName;

// Why CONFIG.PX cannot be used, for code: a refused link named with its owner.
std::string WhyNot(int code) {
    const std::string link = code == 5 ? UntrustedLinkMessage("plixconf") : "";
    return link.empty() ? CodeReason(code) : link;
}

// Ctrl-C or a hang-up in the middle of a save would leave its temporary in
// the folder: they wait until the save is over.
class EndSignalsHeld {
public:
    EndSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~EndSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

private:
    sigset_t old_;
};

// Takes the folder's one-editor lock for the rest of the run, before the
// record is read, so that nothing can change it between read and write.
void LockFolder() {
    const EditLockResult lock = TakeEditLock(ConfigName);
    if (lock.code)
        throw Failure{FileTrouble, "cannot lock " + ConfigName + ": " + WhyNot(lock.code) + "; nothing written"};
    if (!lock.taken)
        throw Failure{Locked, ConfigName + " is being edited by " + LockHolderText(lock.holder) + "; nothing written"};
}

// What a failed save left, said as it is: a replacement leaves the old file
// whole, a rewrite in place may not.
std::string AfterFailedSave(const ConfigRecord* old, const ConfigRecord& saved) {
    if (!old) return "nothing written";
    std::optional<ConfigRecord> now;
    try {
        now = ReadConfig();
    } catch (const Failure&) {
    }
    if (now && std::memcmp(&*now, old, sizeof *old) == 0) return "the old file is whole";
    if (now && std::memcmp(&*now, &saved, sizeof saved) == 0)
        return "the new record is in the file but may not have reached the disk";
    return "it was being rewritten in place and may be incomplete (plixconf check shows what it holds)";
}

// The one way plixconf writes: the same save as plixcfg's (owner, group,
// mode and links kept; in place where a new file could not be the same).
void WriteConfig(const ConfigRecord& r, const ConfigRecord* old) {
    {
        EndSignalsHeld held;
        try {
            SaveConfigRecord(r);
        } catch (const IoError& e) {
            throw Failure{FileTrouble, "cannot write " + ConfigName + ": " + CodeReason(e.code) + "; " +
                                           AfterFailedSave(old, r)};
        }
    }
    // A file that did not exist could not be locked before it was made.
    if (EditLockPending()) LockFolder();
}

std::string ReadAll(int fd, size_t limit, bool& failed) {
    std::string text;
    char buffer[65536];
    for (;;) {
        size_t want = sizeof buffer;
        if (limit) {
            if (text.size() >= limit) break;
            want = std::min(want, limit - text.size());
        }
        const ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// path opened as a plain file; noFollow: path names no link itself.
std::string ReadPlainFile(const std::string& path, const std::string& shown, size_t limit, bool noFollow) {
    // Non-blocking: a FIFO or a device is refused below, not waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) throw Failure{FileTrouble, "cannot read " + shown + ": " + std::strerror(errno)};
    struct stat st;
    std::string why;
    if (fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) why = "it is a folder";
    else if (!S_ISREG(st.st_mode)) why = "not a plain file";
    bool failed = false;
    std::string text;
    if (why.empty()) text = ReadAll(fd, limit, failed);
    close(fd);
    if (!why.empty()) throw Failure{FileTrouble, "cannot read " + shown + ": " + why};
    if (failed) throw Failure{FileTrouble, "cannot read " + shown + ": read error"};
    return text;
}

ConfigRecord RecordOf(const std::string& bytes, const std::string& shown) {
    if (bytes.size() < ConfigRecordSize)
        throw Failure{FileTrouble, shown + " is not a record: " + std::to_string(bytes.size()) +
                                       " bytes, a record has " + std::to_string(ConfigRecordSize)};
    ConfigRecord r;
    std::memcpy(&r, bytes.data(), ConfigRecordSize);  // bytes after the first record are ignored
    return r;
}

}  // namespace

std::string CodeReason(int code) { return PlainWords(code); }

std::string ReadFileText(const std::string& path, const std::string& shown, size_t limit) {
    if (path != "-") return ReadPlainFile(path, shown, limit, false);
    bool failed = false;
    std::string text = ReadAll(STDIN_FILENO, limit, failed);
    if (failed) throw Failure{FileTrouble, "cannot read standard input"};
    return text;
}

ConfigRecord ReadRecordFile(const std::string& path, const std::string& shown) {
    return RecordOf(ReadFileText(path, shown, ConfigRecordSize), shown);
}

ConfigRecord ReadConfig() {
    // The file a save would write: links followed only where plixcfg follows them.
    std::vector<uint8_t> bytes;
    if (const int code = ReadFileStart(ConfigName, ConfigRecordSize, bytes))
        throw Failure{FileTrouble, "cannot read " + ConfigName + ": " + WhyNot(code)};
    return RecordOf(std::string(bytes.begin(), bytes.end()), ConfigName);
}

void ChangeConfig(const std::function<bool(ConfigRecord&, std::vector<std::string>&)>& change) {
    LockFolder();
    // What a save killed in an earlier run left behind; under the lock no one else can be saving.
    RemoveStaleTemporaries(ConfigName, EditLockHeld());
    const bool exists = FileExists(ConfigName);
    ConfigRecord r = exists ? ReadConfig() : DefaultConfig();
    const ConfigRecord before = r;
    std::vector<std::string> errors;
    if (!change(r, errors)) {
        std::string message;
        for (const auto& e : errors) message += (message.empty() ? "" : "\nplixconf: ") + e;
        throw Failure{Usage, message + "\nplixconf: nothing written"};
    }
    if (!exists || std::memcmp(&r, &before, sizeof r) != 0) WriteConfig(r, exists ? &before : nullptr);
}
