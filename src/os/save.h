// The save that keeps a file as it was set up, shared by the saves and the
// copies. Private to the files layer.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "os/files.h"
#include "os/place.h"

// Where a copy's bytes come from: memory, or a file read in blocks.
struct Source {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int fd = -1;
    std::string name;  // of the file, for the hooks
};

// Why a pump stopped: errno, and whether reading the source failed.
struct PumpResult {
    int err = 0;
    bool reading = false;
    off_t total = 0;
    bool flushing = false;  // the bytes were written; getting them to the disk failed
};

// How a new file is made to look like the one it replaces.
enum class Likeness { Same, Backup };

// A new file beside the entry at place, written whole, flushed, renamed over
// it, then the folder flushed; see save.cpp.
PumpResult Replace(Place& place, const struct stat* old, int oldFd, const std::string& name, const Source& src,
                   Likeness like, FileIdentity* made);

// The whole of src as the file name stands for, kept as it was set up.
// A restore: a link found in the file's place ends it (nothing written).
enum class SaveOf { Edit, Restore };
PumpResult Save(const std::string& name, const Source& src, SaveOf kind = SaveOf::Edit);

// A file we may not write.
int NotWritable(const Place& place, const struct stat& st);

inline int CodeOf(const PumpResult& r) {
    return CodeForErrno(r.err, r.reading ? FileUse::Reading : FileUse::Writing);
}
