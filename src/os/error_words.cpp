#include "os/error_words.h"

#include <cerrno>

namespace {
struct CodeWords {
    int code;
    const char* report;  // the fatal-error report's own text
    const char* plain;   // plixconf's, where it has one
};

// Find takes the first match, so a second row for a code would never be seen; the order of rows is
// free. Each code CodeForErrno can return has a plain text here, without which PlainWords would
// give only its number.
constexpr CodeWords Words[] = {
    {2, "File not found.", "no such file"},
    {3, "Path not found.", "no such folder"},
    {4, "Too many open files.", "too many open files"},
    {5, "File not found.", "access denied"},
    {6, "Invalid file handle.", nullptr},
    {10, "Input form engine stopped.", nullptr},
    {12, "Invalid file access code.", nullptr},
    {15, "Invalid drive number.", nullptr},
    {16, "Cannot remove current directory.", nullptr},
    {17, "Cannot rename across drives.", nullptr},
    {100, "Disk read error.", "read error"},
    {101, "Disk write error.", "write error (is the disk full?)"},
    {102, "File not assigned.", nullptr},
    {103, "File not open.", nullptr},
    {104, "File not open for input.", nullptr},
    {105, "File not open for output.", nullptr},
    {106, "Invalid numeric format.", nullptr},
    {150, "Disk is write-protected.", "the file system is read-only"},
    {151, "Bad drive request struct length.", nullptr},
    {152, "Drive not ready.", nullptr},
    {154, "CRC error in data.", nullptr},
    {156, "Disk seek error.", nullptr},
    {157, "Unknown media type.", nullptr},
    {158, "Sector Not Found.", nullptr},
    {159, "Printer out of paper.", nullptr},
    {160, "Device write fault.", nullptr},
    {161, "Device read fault.", nullptr},
    {162, "Hardware failure.", nullptr},
    {200, "Division by zero.", nullptr},
    {201, "Range check error.", nullptr},
    {202, "Stack overflow error.", nullptr},
    {203, "Heap overflow error.", nullptr},
    {204, "Invalid pointer operation.", nullptr},
    {205, "Floating point overflow.", nullptr},
    {206, "Floating point underflow.", nullptr},
    {207, "Invalid floating point operation.", nullptr},
    {208, "Overlay manager not installed.", nullptr},
    {209, "Overlay file read error.", nullptr},
    {210, "Object not initialized.", nullptr},
    {211, "Call to abstract method.", nullptr},
    {212, "Stream registration error.", nullptr},
    {213, "Collection index out of range.", nullptr},
    {214, "Collection overflow error.", nullptr},
};

const CodeWords* Find(int code) {
    for (const auto& w : Words)
        if (w.code == code) return &w;
    return nullptr;
}
}  // namespace

// Only walks constant data, with no allocation or lock; keep it so, since a signal handler may
// call it. The text is a literal, not to be freed.
const char* ReportWords(int code) {
    const CodeWords* w = Find(code);
    return w ? w->report : nullptr;
}

std::string PlainWords(int code) {
    const CodeWords* w = Find(code);
    // Code 6 has a row without plain text and 7 has no row: they give "error 6" and "error 7".
    if (w && w->plain) return w->plain;
    return "error " + std::to_string(code);
}

std::string PlainWords(int code, int err) {
    if (err == EFBIG) return "the file size limit (ulimit -f) was reached";
    return PlainWords(code);
}

int CodeForErrno(int err, FileUse use) {
    switch (err) {
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP: return 5;
        case EROFS: return 150;
        case ENOSPC:
#ifdef EDQUOT  // not every system has quotas
        case EDQUOT:
#endif
            return 101;
        default: return use == FileUse::Writing ? 101 : 100;
    }
}

std::string EnterFolderWords(int err) {
    switch (err) {
    case ENOENT: return "no such folder";
    case ENOTDIR: return "not a folder";
    case EACCES:
    case EPERM: return "access denied";
    default: return PlainWords(CodeForErrno(err, FileUse::Reading));
    }
}
