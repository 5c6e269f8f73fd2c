// The files a caller names on the command line, on Windows: read as named,
// a pipe as well as a file, "-" as standard input, typed text as UTF-8
// whatever the console's code page.
#include "os/named_file.h"

#include <algorithm>
#include <cstring>

#include "os/win/win_files.h"

using namespace win_files;

namespace {

std::string Words(DWORD error) { return std::strerror(ErrnoOf(error)); }

// Until the end, the limit, or the writer of a pipe is done; false with the error set.
bool ReadUpTo(HANDLE h, size_t limit, std::string& text, DWORD& error) {
    char buffer[65536];
    while (text.size() < limit) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit - text.size()));
        if (!ReadFile(h, buffer, want, &n, nullptr)) {
            error = GetLastError();
            return error == ERROR_BROKEN_PIPE;
        }
        if (n == 0) break;
        text.append(buffer, n);
    }
    return true;
}

// Typed text, whatever the console's code page: read as UTF-16, kept as UTF-8.
bool ReadConsoleText(HANDLE h, size_t limit, std::string& text, DWORD& error) {
    wchar_t buffer[4096];
    std::wstring typed;
    for (;;) {
        DWORD n = 0;
        if (!ReadConsoleW(h, buffer, 4096, &n, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (n == 0) break;
        std::wstring chunk(buffer, n);
        // Ctrl-Z at the start of a line ends the input, as the system's own tools take it.
        const size_t eof = chunk.find(L'\x1a');
        typed += chunk.substr(0, eof);
        if (eof != std::wstring::npos) break;
        if (Narrow(typed).size() >= limit) break;
    }
    for (size_t at; (at = typed.find(L"\r\n")) != std::wstring::npos;) typed.erase(at, 1);
    text = Narrow(typed);
    if (text.size() > limit) text.resize(limit);
    return true;
}

}  // namespace

NamedFileText ReadNamedFile(const std::string& name, size_t limit) {
    NamedFileText out;
    DWORD error = 0;
    if (name == "-") {
        const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) return out;  // none given: nothing to read
        DWORD mode = 0;
        const bool read = GetConsoleMode(h, &mode) ? ReadConsoleText(h, limit, out.text, error)
                                                   : ReadUpTo(h, limit, out.text, error);
        if (!read) {
            out.text.clear();
            out.trouble = Words(error);
        }
        return out;
    }
    // Backup semantics, so that a folder opens and is named as one.
    const HANDLE h = CreateFileW(Widen(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        out.trouble = Words(GetLastError());
        return out;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    if (disk && !GetFileInformationByHandle(h, &info)) out.trouble = Words(GetLastError());
    else if (disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.trouble = "it is a folder";
    else if (!ReadUpTo(h, limit, out.text, error)) out.trouble = Words(error);
    CloseHandle(h);
    if (!out.trouble.empty()) out.text.clear();
    return out;
}
