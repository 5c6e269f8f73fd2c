// Placeholder.
#include "files.h"
std::string ResolveName(const std::string& name) { return name; }
bool FileExists(const std::string&) { return false; }
// The name is ignored and the block is size zero bytes, so a caller gets the full length it asked
// for.
std::vector<uint8_t> ReadBlock(const std::string&, size_t size) { return std::vector<uint8_t>(size); }
void ReplaceFile(const std::string&, const uint8_t*, size_t) {}
int CopyFile(const std::string&, const std::string&) { return 1; }
int CodeForErrno(int, bool) { return 0; }
void SetFileFaultHook(FileFaultHook) {}
