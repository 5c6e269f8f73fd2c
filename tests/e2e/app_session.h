// The real plixcfg in a real terminal, for the end-to-end tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "vterm_harness.h"

namespace e2e {

constexpr size_t RecordSize = 4652;

inline std::unique_ptr<TermSession> StartPlixcfg(const std::filesystem::path& dir,
                                                 std::map<std::string, std::optional<std::string>> env = {}) {
    TermOptions options;
    options.argv = {PLIXCFG_PATH};
    options.cwd = dir;
    options.env = std::move(env);
    return std::make_unique<TermSession>(options);
}

inline bool AtMainMenu(TermSession& t) { return t.WaitForText("Plix User v1.0; Configuration", 8); }

// A 16-bit field of the record on disk.
inline int Int16At(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

// A text field of the record on disk.
inline std::string TextAt(const std::string& bytes, size_t offset) {
    const size_t len = static_cast<uint8_t>(bytes[offset]);
    return bytes.substr(offset + 1, len);
}

inline std::string Record(const std::filesystem::path& file) { return ReadFileBytes(file).value_or(""); }

// Ends the run at the exit question, keeping the changes; the exit status.
inline int LeaveKeeping(TermSession& t) {
    if (!AtMainMenu(t)) return kTimedOut;
    t.Type("7");
    if (!t.WaitForText("Save changes (Y/n) ?", 12)) return kTimedOut;
    t.Press(TermKey::Enter);
    return t.WaitForExit();
}

// The start-up copy's notice, passed with a key, then the main menu.
inline bool PassNotice(TermSession& t, const std::string& key = " ") {
    if (!t.WaitForText("Config.Bak could not be written: there is no copy of")) return false;
    t.Type(key);
    return AtMainMenu(t);
}

// Main-menu item 4: the new-user area set to value, saved.
inline bool SetArea(TermSession& t, const std::string& value) {
    if (!AtMainMenu(t)) return false;
    t.Type("4");
    if (!t.WaitForText("Area to post message : ", 12)) return false;
    t.Type(value);
    t.Press(TermKey::Enter);
    return AtMainMenu(t);
}

// Main-menu item 1: the question menu.
inline bool OpenQuestionMenu(TermSession& t) {
    if (!AtMainMenu(t)) return false;
    t.Type("1");
    return t.WaitForText("Plix User v1.0; Question Config");
}

// Leaves through the exit question, answering N: the run thrown away.
inline int LeaveThrowingAway(TermSession& t) {
    if (!AtMainMenu(t)) return kTimedOut;
    t.Type("7");
    if (!t.WaitForText("Save changes (Y/n) ?", 12)) return kTimedOut;
    t.Type("N");
    return t.WaitForExit();
}

// The default record, as a first start in dir creates it.
inline std::string DefaultRecordIn(const std::filesystem::path& dir) {
    auto t = StartPlixcfg(dir);
    LeaveKeeping(*t);
    return Record(dir / "CONFIG.PX");
}

}  // namespace e2e
