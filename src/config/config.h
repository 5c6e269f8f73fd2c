// CONFIG.PX: the one record of the run, read from its file, written back
// and normalised.
#pragma once
#include "config/record.h"

constexpr const char* ConfigFileName = "CONFIG.PX";

// The one record of the run.
extern ConfigRecord Config;

// CONFIG.PX's record as it stands on disk; failures throw IoError.
// Needs no screen: any program working in the door's folder may call it.
ConfigRecord ReadConfigRecord();
// Reads CONFIG.PX into Config, or creates it with the default record.
void LoadOrCreateConfig();
// Writes record as the whole of CONFIG.PX, keeping the file's owner, group,
// mode and links (see ReplaceFile); failures throw IoError.
void SaveConfigRecord(const ConfigRecord& record);
void SaveConfig();  // SaveConfigRecord(Config)
void ReloadConfig();
void NormaliseConfig();
