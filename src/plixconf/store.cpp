#include "plixconf/store.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "os/edit_lock.h"
#include "os/error_words.h"
#include "os/files.h"
#include "os/named_file.h"
#include "os/safe_text.h"
#include "os/program.h"
#include "plixconf/pre_parse.h"
#include "plixconf/text_form.h"

namespace {

const std::string ConfigName = ConfigFileName;

ConfigRecord RecordOfBytes(const std::string& bytes, const std::string& shown) {
    if (bytes.size() < ConfigRecordSize)
        throw Failure{FileTrouble, shown + " is not a record: " + std::to_string(bytes.size()) +
                                       " bytes, a record has " + std::to_string(ConfigRecordSize)};
    ConfigRecord r;
    std::memcpy(&r, bytes.data(), ConfigRecordSize);  // bytes after the first record are ignored
    return r;
}

// Why CONFIG.PX cannot be used, for code and what was refused: a refused
// link named with its owner, something else in a file's place named as
// what it is.
std::string WhyNot(int code, const Refusal& refusal) {
    if (code != 5) return CodeReason(code);
    if (const std::string link = UntrustedLinkMessage(refusal, "plixconf", DashCWayOut); !link.empty()) return link;
    const std::string what = NotAFileMessage(refusal);
    return what.empty() ? CodeReason(code) : what;
}

// Takes the folder's one-editor lock for the rest of the run, before the
// record is read, so that nothing can change it between read and write.
void LockFolder() {
    const EditLockResult lock = TakeEditLock(ConfigName);
    // A link or folder refused on the way is the point, not the lock: said as plixcfg says it.
    if (lock.code == 5)
        if (const std::string link = UntrustedLinkMessage(lock.refusal, "plixconf", DashCWayOut); !link.empty())
            throw Failure{FileTrouble, ConfigName + ": " + link + "; nothing written"};
    if (lock.code)
        throw Failure{FileTrouble, "cannot lock " + ConfigName + ": " + WhyNot(lock.code, lock.refusal) + "; nothing written"};
    if (!lock.taken)
        throw Failure{Locked, ConfigName + " is being edited by " + LockHolderText(lock.holder) + "; nothing written"};
}

// What a failed save left, said as it is: a replacement leaves the old file
// whole, a rewrite in place may not.
std::string AfterFailedSave(const ConfigRecord* old, const ConfigRecord& saved) {
    if (!old) return "nothing written";
    // Failed before the file itself was opened or replaced: whole, whatever
    // a read of it now says (someone may be swapping names in the folder).
    if (LastSaveLeft() == SaveLeft::NothingWritten) return "nothing was written and the old file is whole";
    if (LastSaveLeft() == SaveLeft::OldFileWhole) return "the old file is whole";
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
            throw Failure{FileTrouble, "cannot write " + ConfigName + ": " + CodeReason(e.code, e.err) + "; " +
                                           AfterFailedSave(old, r)};
        }
    }
    // A file that did not exist could not be locked before it was made.
    if (EditLockPending()) LockFolder();
}

// Typed is the operand as the command line takes it ("-" for standard input).
ConfigRecord RecordOf(const std::string& bytes, const std::string& shown, const std::string& typed, bool judging = false) {
    // An easy slip, export FILE for import FILE: a record always holds bytes 0 or 1, so no record passes.
    // To judge a text is to try it, which must not touch the live file.
    if (LooksLikeTomlText(bytes))
        throw Failure{FileTrouble, shown + " looks like TOML text, not a record: " +
                                       (judging ? "`plixconf import --dry-run " + typed + "` judges it, writing nothing"
                                                : "`plixconf import " + typed + "` stores it")};
    return RecordOfBytes(bytes, shown);
}

}  // namespace

std::string CodeReason(int code, int err) { return PlainWords(code, err); }

std::string ReadFileText(const std::string& path, const std::string& shown, size_t limit) {
    const NamedFileText file = ReadNamedFile(path, limit ? limit : std::string().max_size());
    if (!file.trouble.empty())
        throw Failure{FileTrouble, "cannot read " + SafeForMessage(shown) + ": " + file.trouble};
    return file.text;
}

ConfigRecord ReadRecordFile(const std::string& path, const std::string& shown, const std::string& typed, bool judging) {
    // All of a text, to tell it from a record; of a record, more than its first bytes are ignored.
    return RecordOf(ReadFileText(path, shown, LongestText + 1), SafeForMessage(shown), SafeForMessage(typed), judging);
}

RecordOrText ReadRecordOrText(const std::string& path, const std::string& shown) {
    RecordOrText r;
    std::string bytes = ReadFileText(path, shown, LongestText + 1);
    if (LooksLikeTomlText(bytes)) r.text = std::move(bytes);
    else r.record = RecordOfBytes(bytes, SafeForMessage(shown));
    return r;
}

ConfigRecord ReadConfig() {
    // The file a save would write: links followed only where plixcfg follows them.
    std::vector<uint8_t> bytes;
    if (const FileStartResult read = ReadFileStart(ConfigName, ConfigRecordSize, bytes); read.code)
        throw Failure{FileTrouble, "cannot read " + ConfigName + ": " + WhyNot(read.code, read.refusal)};
    return RecordOf(std::string(bytes.begin(), bytes.end()), ConfigName, ConfigName);
}

std::string RefusalLines(const std::vector<std::string>& lines) {
    std::string message;
    for (const auto& l : lines) message += (message.empty() ? "" : "\nplixconf: ") + l;
    return message;
}

ConfigPlan PlanChange(const std::function<bool(ConfigRecord&, std::vector<std::string>&)>& change,
                      const std::string& refusedTail) {
    ConfigPlan plan;
    plan.exists = FileExists(ConfigName);
    plan.before = plan.exists ? ReadConfig() : DefaultConfig();
    plan.after = plan.before;
    std::vector<std::string> errors;
    if (!change(plan.after, errors)) {
        if (!refusedTail.empty()) errors.push_back(refusedTail);
        throw Failure{Usage, RefusalLines(errors)};
    }
    return plan;
}

void ChangeConfig(const std::function<bool(ConfigRecord&, std::vector<std::string>&)>& change) {
    LockFolder();
    // What a save killed in an earlier run left behind; under the lock no one else can be saving.
    RemoveStaleTemporaries(ConfigName, StaleTemporariesNow());
    const ConfigPlan plan = PlanChange(change, "nothing written");
    if (!plan.exists || std::memcmp(&plan.after, &plan.before, sizeof plan.after) != 0)
        WriteConfig(plan.after, plan.exists ? &plan.before : nullptr);
}
