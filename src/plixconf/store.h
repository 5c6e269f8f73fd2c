// How plixconf reads and writes records: the caller's own record files as
// named, the folder's CONFIG.PX through the files layer (links followed only
// where root or the user placed them), and every change saved with plixcfg's
// save under its one-editor lock.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

enum PlixconfStatus { Done = 0, Found = 1, Usage = 2, FileTrouble = 3, Locked = 4 };

// Ends the command with a status; main prints the message.
struct Failure {
    int status;
    std::string message;
};

// Several refusals as one message, a line each (main puts "plixconf: "
// before the first).
std::string RefusalLines(const std::vector<std::string>& lines);

// The way out, beside `cd`, when the folder may have been swapped since it.
inline const std::string DashCWayOut = "use `-C DIR`";

// A person's words for a code of the fatal-error table (and the errno
// behind it, where known).
std::string CodeReason(int code, int err = 0);

// The bytes of a file the caller named (a pipe too, or standard input for
// "-"), at most limit when it is not 0; shown names it in messages.
std::string ReadFileText(const std::string& path, const std::string& shown, size_t limit = 0);

// The first record of a file the caller named, read as ReadFileText reads;
// one shorter than a record, or one that reads as TOML text, is refused
// (pointing at `plixconf import --dry-run` with judging, at import without).
ConfigRecord ReadRecordFile(const std::string& path, const std::string& shown, const std::string& typed,
                            bool judging = false);

// A file the caller named that holds a record or TOML text: text set when
// it reads as text, record otherwise.
struct RecordOrText {
    std::optional<std::string> text;
    ConfigRecord record;
};
RecordOrText ReadRecordOrText(const std::string& path, const std::string& shown);

// CONFIG.PX of the current folder, found without regard to letter case.
ConfigRecord ReadConfig();

// A change as it would be made: CONFIG.PX's record (the defaults when it
// is missing) before and after. Refusals end in a Failure with their
// messages, followed by refusedTail when it is not empty.
struct ConfigPlan {
    bool exists = false;
    ConfigRecord before, after;
};
ConfigPlan PlanChange(const std::function<bool(ConfigRecord&, std::vector<std::string>&)>& change,
                      const std::string& refusedTail = "");

// Applies change to CONFIG.PX (the defaults when it is missing) under the
// edit lock, in one save, or writes nothing when change refuses (its
// messages in the Failure) or changes nothing in a file that exists.
void ChangeConfig(const std::function<bool(ConfigRecord&, std::vector<std::string>&)>& change);
