// The file services: names in the current directory matched without regard
// to letter case, fixed-size block reads, saves that keep the file as the
// sysop set it up (owner, group, mode, every link, its own attributes), the
// start-up copy and its restore. Failures throw IoError with the code of the
// fatal-error table. Every file is opened first and then checked on its
// descriptor, never checked by its name and then opened.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "os/error_words.h"

// The name of an existing entry matching name without regard to case;
// name itself when none exists.
std::string ResolveName(const std::string& name);
bool FileExists(const std::string& name);

// The folder that holds path: "." for a bare name.
std::string FolderOf(const std::string& path);

// What a walk or an open refused beyond its errno, for the one-line
// message: a link or the folder nobody trusted placed, or something that
// is not a plain file where one was looked for. Returned with the error,
// never kept: a message says what this call met, whatever ran since.
struct Refusal {
    enum class Kind { None, Link, ReparsePoint, HardLink, SwappedFolder, NotAFile };
    Kind kind = Kind::None;
    std::string link;       // the link or file; for a swapped folder, $PWD
    uint32_t owner = 0;     // the link's owner, a user id (POSIX)
    std::string ownerName;  // the link's owner, an account (Windows; empty where unknown)
    uint64_t names = 0;     // a hard link's number of names
    bool symbolic = false;  // a hard link that is itself a symbolic link
    std::string here;       // a swapped folder: the folder we are really in
    uint32_t mode = 0;      // not a file: what stands in its place
    // A link or folder refused: what UntrustedLinkMessage tells.
    bool Untrusted() const { return kind != Kind::None && kind != Kind::NotAFile; }

    Refusal() = default;
    Refusal(Kind k, std::string what) : kind(k), link(std::move(what)) {}
};

// 0, or the errno that stops a walk, with what it refused.
struct WalkResult {
    int err = 0;
    Refusal refusal;
    WalkResult(int e = 0, Refusal r = {}) : err(e), refusal(std::move(r)) {}
};

// The file that name (matched without regard to case) stands for.
// A symbolic link, whether the name itself, a hop of a link to it or a
// component of its folder's path, is followed only when root or the user
// running the program (real or effective) owns it: anyone who may write in
// a folder could have planted it. A refused link gives EACCES, the
// refusal Untrusted().
WalkResult FollowTrustedLinks(const std::string& name, std::string& path);

// A link that another account may have made is not followed either: a
// file or symbolic link with more than one name, in a folder such an
// account may write, that the account could not have linked under the
// kernel's protected_hardlinks rule. And a relative name is refused where
// $PWD no longer leads to the current folder, a name on $PWD's path may be
// swapped by another account, and the folder we are in is one it may not
// write (it may have swapped the sysop's folder for that one since the cd).

// A refusal of a link or of the folder, said in one line for standard
// error: what was refused, whose it is, and the way out for program;
// otherWayOut ("use `-C DIR`") is offered beside `cd` for a swapped folder.
// Empty when refusal is no such refusal.
std::string UntrustedLinkMessage(const Refusal& refusal, const std::string& program,
                                 const std::string& otherWayOut = "");

// A folder, a FIFO, a device or a socket found in place of a file: so said
// ("CONFIG.PX is a FIFO, not a file"); else empty.
std::string NotAFileMessage(const Refusal& refusal);

// Makes dir the current folder, its links followed as FollowTrustedLinks
// follows them. 0, or the errno that stops it, with what it refused.
WalkResult EnterFolder(const std::string& dir);

// The first limit bytes (or fewer, where it is shorter) of the plain file
// name stands for, opened read-only as ReadBlock opens it: 0, or the
// fatal-error code of what stopped it (5 for a link nobody trusted placed,
// a folder, a FIFO or a device), with what was refused.
struct FileStartResult {
    int code = 0;
    Refusal refusal;
    FileStartResult(int c = 0, Refusal r = {}) : code(c), refusal(std::move(r)) {}
};
FileStartResult ReadFileStart(const std::string& name, size_t limit, std::vector<uint8_t>& bytes);

// Opens an existing file in read/write mode and reads its first size bytes,
// never more. Short file: 100. Missing: 2. Directory, FIFO, device, not
// writable, or a link nobody trusted placed: 5.
std::vector<uint8_t> ReadBlock(const std::string& name, size_t size);

// Writes data as the whole of the file name stands for (trusted links
// followed). An existing file keeps its owner, group, mode and every one of
// its names: it is replaced by a flushed new file renamed over it, or, where
// a new file could not be the same (more than one link, an access-control
// list, an owner or group we cannot give, a folder we may not write in, or
// after SetInPlaceSaves), rewritten in place: written from offset 0, cut to
// size, flushed. A replacement copies the old file's user.* attributes (and
// its SELinux label where the new file's differs); where one cannot be given
// it saves in place. A replacement that fails leaves the old file whole.
// Once the edit lock is held, the save goes to the file the lock found: a
// link put in its place since is replaced, never followed (a rewrite in
// place meeting one fails with 5).
void ReplaceFile(const std::string& name, const uint8_t* data, size_t size);

// What the last ReplaceFile, when it failed, may have changed: the file
// (opened to be rewritten in place, or its new file renamed over it), or
// nothing of it (a new file written and removed again), or nothing at all.
enum class SaveLeft { FileChanged, OldFileWhole, NothingWritten };
SaveLeft LastSaveLeft();

// Saves rewrite the file in place from now on.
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
// a link found in target's place, or a failure part-way, ends the program
// (IoError; 5 for the link, nothing written through it).
bool RestoreCopy(const FileIdentity& copy, const std::string& target);

// Which temporaries are stale: those of processes no longer alive, or, with
// the edit lock held (no one else can be saving), every one not of this process.
enum class StaleTemporaries { OfEndedProcesses, AllButOurs };
// Where they are looked for: beside the file name's links lead to, or beside
// the name itself (a copy's, never followed).
enum class TemporariesBeside { File, Name };

// Removes the temporaries that a save of name left behind (".<name>.<pid>.tmp").
void RemoveStaleTemporaries(const std::string& name, StaleTemporaries which = StaleTemporaries::OfEndedProcesses,
                            TemporariesBeside where = TemporariesBeside::File);

// Test seams. Every system call that creates, changes, locks or flushes a
// file or folder, or moves its bytes, is one step. The fault hook is called
// before the call with the name the caller gave; a non-zero result is taken
// as the errno that step fails with, the call not made. The trace hook is
// called after the call itself ran and succeeded.
enum class FileStep {
    Open, Read, Create, Chown, Write, Truncate, Sync, Close, Rename, SyncFolder, Rewrite,
    Chmod, Lock, SetAttribute, Remove
};
using FileFaultHook = std::function<int(FileStep step, const std::string& name)>;
using FileTraceHook = std::function<void(FileStep step, const std::string& name)>;
void SetFileFaultHook(FileFaultHook hook);
void SetFileTraceHook(FileTraceHook hook);
