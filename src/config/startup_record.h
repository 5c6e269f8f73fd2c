// The record as this run found it, kept in memory for the help texts and
// the list of changes at the exit question.
#pragma once
#include "config/config.h"

// Called once at start-up, after the load and the backup.
void RememberStartupRecord(const ConfigRecord& record, bool backupTaken);
// The record found at start-up; before RememberStartupRecord, the one in memory.
const ConfigRecord& StartupRecord();
// Whether Config.Bak was written at start-up, so that No can undo the run.
bool StartupBackupTaken();
void ForgetStartupRecord();
