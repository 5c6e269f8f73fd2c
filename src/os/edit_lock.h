// One editor at a time per CONFIG.PX. Any program that writes the file
// (plixcfg, a command-line tool) calls TakeEditLock(ConfigFileName) once,
// before it changes anything or touches the terminal, from the folder the
// name is relative to. When the result is not taken, it must stop: holder
// names the process that has the file (0 where it is not visible), or code
// is the fatal-error code when the name cannot be locked at all (5: a link
// of someone other than root or the user, or no plain file; refusal says which).
// The lock is the system's own advisory lock on the folder that holds the
// resolved file and on the file itself: it leaves no file behind, is held
// until ReleaseEditLock or the end of the process, and is dropped by the
// system if the process dies, so a crash never locks the sysop out. A
// replacing save locks its new file before the rename, so the lock moves
// with it. The folder and the file found here are the ones every later read
// and save of the name goes to. A file that did not exist yet is locked by
// calling TakeEditLock again once it has been created (EditLockPending says
// so), unless the save that created it took the lock already.
#pragma once
#include <sys/types.h>

#include <string>

#include "os/files.h"

struct EditLockResult {
    bool taken = false;  // this process holds the lock now
    pid_t holder = 0;    // !taken && code == 0: the holder's process id, 0 if not visible
    int code = 0;        // !taken: non-zero when the name cannot be locked, the fatal-error code
    Refusal refusal;     // code 5: what was refused (UntrustedLinkMessage, NotAFileMessage)
};

EditLockResult TakeEditLock(const std::string& name);
// Neither the folder nor the file could be locked yet: the file does not exist.
bool EditLockPending();
bool EditLockHeld();
// The temporaries stale now: every other one under the lock, else those of ended processes.
inline StaleTemporaries StaleTemporariesNow() {
    return EditLockHeld() ? StaleTemporaries::AllButOurs : StaleTemporaries::OfEndedProcesses;
}
void ReleaseEditLock();

// The holder for a person: "process 123 (plixcfg)", or "another process".
std::string LockHolderText(pid_t holder);

// The lock file of earlier versions, left in the folder: removed when no
// process holds it. Call with the lock held.
void RemoveOldLockFile();
