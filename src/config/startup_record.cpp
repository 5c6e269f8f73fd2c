/*
 * Keeps a copy of the start-up record; until one is remembered, or once it is forgotten, readers
 * get the live Config.
 */
#include "startup_record.h"

#include <optional>

namespace {
std::optional<ConfigRecord> found;
bool backup = false;
}  // namespace

void RememberStartupRecord(const ConfigRecord& record, bool backupTaken) {
    found = record;
    backup = backupTaken;
}

const ConfigRecord& StartupRecord() { return found ? *found : Config; }

bool StartupBackupTaken() { return found && backup; }

void ForgetStartupRecord() {
    found.reset();
    backup = false;
}
