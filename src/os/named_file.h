// Files a caller names on a command line, which are the caller's own: read
// as named, with the caller's rights, the way any command reads its
// operands. A pipe, a process substitution or "-" (standard input) serves
// as well as a plain file; only a folder is refused.
#pragma once
#include <cstddef>
#include <string>

struct NamedFileText {
    std::string text;
    std::string trouble;  // empty when the file was read; otherwise why not, in words
};

// The first limit bytes of the file (all of it when it is shorter); "-" is
// standard input. Never creates, changes or locks anything.
NamedFileText ReadNamedFile(const std::string& name, size_t limit);
