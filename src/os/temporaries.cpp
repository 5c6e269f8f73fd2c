// The temporaries a killed save left behind.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "os/files.h"
#include "os/folder_names.h"
#include "os/place.h"
#include "os/sys_calls.h"

void RemoveStaleTemporaries(const std::string& name, bool underLock, bool followLinks) {
    Place fresh;
    Place* place = &fresh;
    if (followLinks ? PlaceOf(name, fresh, place) != 0 : FindPlace(name, fresh, false) != 0) return;
    const std::string& base = place->base;

    const std::vector<std::string>* names = FolderNames(place->folder);
    if (!names) return;
    std::vector<std::string> stale;
    for (const std::string& entryName : *names) {
        // ".<base>.<pid>.tmp"
        const std::string_view entry = entryName;
        constexpr std::string_view suffix = ".tmp";
        // 7 is two dots, one digit and the four characters of the suffix: for base A.PX the
        // shortest match is .A.PX.7.tmp, 11 characters.
        if (entry.size() < base.size() + 7 || entry[0] != '.' || !entry.ends_with(suffix)) continue;
        const std::string_view stem = entry.substr(1, entry.size() - 1 - suffix.size());
        // The last dot parts the process id from a base that may hold dots itself: A.PX.123 gives
        // A.PX and 123.
        const auto dot = stem.rfind('.');
        if (dot == std::string_view::npos || !NamesEqualNoCase(stem.substr(0, dot), base)) continue;
        const std::string_view digits = stem.substr(dot + 1);
        // Nine digits at most, so the largest, 999999999, still fits a 32-bit pid_t.
        if (digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
        // 0 would make kill ask about our own process group, and our own temporary may be in use.
        if (pid <= 0 || pid == getpid()) continue;
        // Without the lock a live process may be saving right now; only the dead leave litter.
        if (underLock || (kill(pid, 0) != 0 && errno == ESRCH)) stale.emplace_back(entry);
    }
    // Deleted after the walk over the names, not during it; a failed removal is passed over.
    for (const auto& entry : stale) sys::Remove(name, place->folder, entry.c_str());
}
