// The file services: names in the current directory matched without regard
// to letter case, fixed-size block reads, saves that keep the file as the
// sysop set it up (owner, group, mode, every link), the start-up copy and
// its restore. Failures throw IoError with the code of the fatal-error table.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The name of an existing entry matching name without regard to case;
// name itself when none exists.
std::string ResolveName(const std::string& name);
bool FileExists(const std::string& name);

// The folder that holds path: "." for a bare name.
std::string FolderOf(const std::string& path);

// The file that name (matched without regard to case) stands for.
// Symbolic links are followed only where each was placed by someone we
// trust: root, the user running the program, or the owner of the folder
// the link stands in. 0, or the errno that stops it; a refused link gives
// EACCES with *untrusted set.
int FollowTrustedLinks(const std::string& name, std::string& path, bool* untrusted = nullptr);

// Opens an existing file in read/write mode and reads its first size bytes,
// never more. Short file: 100. Missing: 2. Directory, not writable, or a
// link nobody trusted placed: 5.
std::vector<uint8_t> ReadBlock(const std::string& name, size_t size);

// Writes data as the whole of the file name stands for (trusted links
// followed). An existing file keeps its owner, group, mode and every one of
// its names: it is replaced by a flushed new file renamed over it, or, where
// a new file could not be the same (more than one link, an access-control
// list, an owner or group we cannot give, a folder we may not write in, or
// after SetInPlaceSaves), rewritten in place: written from offset 0, cut to
// size, flushed. A replacement that fails leaves the old file whole.
void ReplaceFile(const std::string& name, const uint8_t* data, size_t size);

// Saves rewrite the file in place from now on (the edit lock holds the file
// itself, which a replacement would escape).
void SetInPlaceSaves(bool inPlace);
bool InPlaceSaves();

// Which file a copy wrote, to know it again later.
struct FileIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
};

// Replaces destination (matched without regard to case, in its own folder,
// never followed if it is a link) by a flushed copy of source, streamed in
// blocks; 0 on success, else the fatal-error code of what stopped it, the
// destination then untouched. The copy gives no more access than source:
// created 0600, given source's owner and group, then source's mode; where
// the group cannot be given, without group and other bits. A read-only
// destination is not replaced. A disk error ends the program (IoError).
int CopyFile(const std::string& source, const std::string& destination, FileIdentity* made = nullptr);

// Writes the copy back over target as ReplaceFile does, when the file at
// copy.path is still the one that copy describes (opened without following
// links or blocking). Returns false, having written nothing, when it is not;
// a failure part-way ends the program (IoError).
bool RestoreCopy(const FileIdentity& copy, const std::string& target);

// Removes the temporaries that a save of name left behind (".<name>.<pid>.tmp"
// beside the file): those of processes no longer alive, or, with the edit
// lock held (no one else can be saving), every one not of this process.
// followLinks false: the temporaries of the name itself (a copy's), not of
// the file a link of that name leads to.
void RemoveStaleTemporaries(const std::string& name, bool underLock = false, bool followLinks = true);

// Maps an errno of a failed operation to the fatal-error table's code.
int CodeForErrno(int err, bool writing);

// Test seams. The fault hook is called before each step of a file operation
// with the name the caller gave; a non-zero result is taken as the errno
// that step fails with. The trace hook is called after each step that was
// made and succeeded, so a test sees which calls really happened.
enum class FileStep { Open, Read, Create, Chown, Write, Truncate, Sync, Close, Rename, SyncFolder, Rewrite };
using FileFaultHook = std::function<int(FileStep step, const std::string& name)>;
using FileTraceHook = std::function<void(FileStep step, const std::string& name)>;
void SetFileFaultHook(FileFaultHook hook);
void SetFileTraceHook(FileTraceHook hook);
