#include "config.h"

#include <cstring>
#include <type_traits>

#include "config/fields.h"
#include "os/edit_lock.h"
#include "os/files.h"

// The record is read and written as its own bytes.
static_assert(std::is_trivially_copyable_v<ConfigRecord>);

ConfigRecord Config;

ConfigRecord ReadConfigRecord() {
    const auto bytes = ReadBlock(ConfigFileName, ConfigRecordSize);
    ConfigRecord r;
    std::memcpy(&r, bytes.data(), ConfigRecordSize);
    return r;
}

void LoadOrCreateConfig() {
    // What a save killed in an earlier run left behind; under the lock no one else can be saving.
    RemoveStaleTemporaries(ConfigFileName, StaleTemporariesNow());
    if (FileExists(ConfigFileName)) {
        Config = ReadConfigRecord();
    } else {
        Config = DefaultConfig();  // stored as it is, not normalised
        SaveConfig();
    }
}

void SaveConfigRecord(const ConfigRecord& record) {
    ReplaceFile(ConfigFileName, reinterpret_cast<const uint8_t*>(&record), ConfigRecordSize);
}

void SaveConfig() { SaveConfigRecord(Config); }

void ReloadConfig() { Config = ReadConfigRecord(); }

void NormaliseConfig() { NormaliseRecord(Config); }
