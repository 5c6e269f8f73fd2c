#include "plixconf/store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "os/edit_lock.h"
#include "os/files.h"
#include "os/plain_read.h"
#include "os/program.h"

namespace {

const std::string ConfigName = ConfigFileName;

const char* UntrustedLink =
    "it is a symbolic link that neither root, you nor the folder's owner placed, so it is not followed";

// Takes the folder's one-editor lock for the rest of the run, before the
// record is read, so that nothing can change it between read and write.
void LockFolder() {
    const EditLockResult lock = TakeEditLock(ConfigName);
    if (lock.code)
        throw Failure{FileTrouble, "cannot lock " + ConfigName + ": " +
                                       (lock.code == 5 ? std::string(UntrustedLink) : CodeReason(lock.code)) +
                                       "; nothing written"};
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
        // Ctrl-C or a hang-up in the middle of a save would leave its temporary in the folder.
        EndRequestsHeld held;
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

// path opened as a plain file; noFollow: path names no link itself.
std::string ReadPlain(const std::string& path, const std::string& shown, size_t limit, bool noFollow) {
    std::string text, why;
    if (!ReadPlainFile(path, limit, noFollow, text, why)) throw Failure{FileTrouble, "cannot read " + shown + ": " + why};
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

std::string CodeReason(int code) {
    switch (code) {
    case 2: return "no such file";
    case 3: return "no such folder";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 100: return "read error";
    case 101: return "write error (is the disk full?)";
    case 150: return "the file system is read-only";
    default: return "error " + std::to_string(code);
    }
}

std::string ReadFileText(const std::string& path, const std::string& shown, size_t limit) {
    if (path != "-") return ReadPlain(path, shown, limit, false);
    std::string text;
    if (!ReadStandardInput(limit, text)) throw Failure{FileTrouble, "cannot read standard input"};
    return text;
}

ConfigRecord ReadRecordFile(const std::string& path, const std::string& shown) {
    return RecordOf(ReadFileText(path, shown, ConfigRecordSize), shown);
}

ConfigRecord ReadConfig() {
    // The file a save would write: links followed only where plixcfg follows them.
    std::string path;
    bool untrusted = false;
    if (const int err = FollowTrustedLinks(ConfigName, path, &untrusted))
        throw Failure{FileTrouble, "cannot read " + ConfigName + ": " + (untrusted ? UntrustedLink : std::strerror(err))};
    return RecordOf(ReadPlain(path, ConfigName, ConfigRecordSize, true), ConfigName);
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
