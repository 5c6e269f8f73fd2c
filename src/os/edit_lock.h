// One editor at a time per folder: two would overwrite each other's backup.
// The lock is an advisory lock the system drops when its process ends, so
// a crash never locks the sysop out.
#pragma once
#include <sys/types.h>

#include <string>

constexpr const char* EditLockFileName = ".plixcfg.lock";

// Takes the folder's lock for this process. Returns 0 when taken (or when
// the folder cannot hold a lock file at all), else the id of the process
// that holds it.
pid_t TakeEditLock(const std::string& name = EditLockFileName);
