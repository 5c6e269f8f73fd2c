// The temporaries a killed save left behind.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "os/files.h"
#include "os/folder_names.h"
#include "os/place.h"
#include "os/sys_calls.h"
#include "os/temporary_names.h"

// Picks out the entries of the folder that TemporaryOwner reads as temporaries of base, then
// removes them once the list has been walked. Where the place is not found or the folder gives no
// names, it returns quietly with nothing removed.
void RemoveStaleTemporaries(const std::string& name, StaleTemporaries which, TemporariesBeside where) {
    Place fresh;
    Place* place = &fresh;
    const int walked = where == TemporariesBeside::File ? PlaceOf(name, fresh, place)
                                                        : FindPlace(name, fresh, LastLink::NotFollowed);
    if (walked != 0) return;
    const std::string& base = place->base;

    const std::vector<std::string>* names = FolderNames(place->folder);
    if (!names) return;
    std::vector<std::string> stale;
    for (const std::string& entryName : *names) {
        const std::optional<uint64_t> owner = TemporaryOwner(entryName, base);
        if (!owner) continue;
        const auto pid = static_cast<pid_t>(*owner);
        // Our own process is skipped in both modes. For others, kill with signal 0 only probes:
        // EPERM would mean a live process of another user, so ESRCH alone counts as dead.
        if (pid == getpid()) continue;
        // Without the lock a live process may be saving right now; only the dead leave litter.
        if (which == StaleTemporaries::AllButOurs || (kill(pid, 0) != 0 && errno == ESRCH)) stale.emplace_back(entryName);
    }
    for (const auto& entry : stale) sys::Remove(name, place->folder, entry.c_str());
}
