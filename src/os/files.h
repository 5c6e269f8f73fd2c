// The file services: names in the current directory matched without regard
// to letter case, fixed-size block reads, safe replacement, copying.
// Failures throw IoError with the code of the fatal-error table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The name of an existing entry matching name without regard to case;
// name itself when none exists.
std::string ResolveName(const std::string& name);
bool FileExists(const std::string& name);

// Opens an existing file in read/write mode and reads its first size bytes.
// Short file: 100. Missing: 2. Directory or not writable: 5.
std::vector<uint8_t> ReadBlock(const std::string& name, size_t size);

// Replaces the file with data: a new file beside it, flushed, renamed over
// it. On any failure the old file stays whole and IoError is thrown.
void ReplaceFile(const std::string& name, const uint8_t* data, size_t size);

// Replaces destination by a copy of source; 0 on success, else non-zero.
// A source that cannot be opened leaves destination untouched. The copy
// replaces destination whole or not at all; without flush it is not forced
// to disk first (for a copy that only has to outlive the run, not a crash).
int CopyFile(const std::string& source, const std::string& destination, bool flush = true);

// Removes the temporaries that a save of name left behind in a process that
// is no longer alive (".<name>.<pid>.tmp" beside the file).
void RemoveStaleTemporaries(const std::string& name);

// Maps an errno of a failed operation to the fatal-error table's code.
int CodeForErrno(int err, bool writing);

// Test seam: called before each step of a file operation; a non-zero result
// is taken as the errno that step fails with.
enum class FileStep { Open, Read, Create, Write, Sync, Rename, Close };
using FileFaultHook = std::function<int(FileStep step, const std::string& name)>;
void SetFileFaultHook(FileFaultHook hook);
