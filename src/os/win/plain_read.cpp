/*
 * Reads a named file or standard input into a string, and puts off the end of the process while a
 * save runs. Files and redirected input go through ReadAll as raw bytes, a console through
 * ReadConsoleText; in both a limit of 0 means none. EndRequestsHeld objects share one count and
 * one event: the first registers HoldEnd, the last sets the event it waits on and unregisters it.
 */
#include "os/plain_read.h"

#include <cstring>

#include "os/win/win_files.h"

using namespace win_files;

namespace {

bool ReadAll(HANDLE h, size_t limit, std::string& text) {
    char buffer[65536];
    for (;;) {
        DWORD want = sizeof buffer;
        if (limit) {
            if (text.size() >= limit) return true;
            // With a limit of 100000, a full first read of 65536 leaves 34464 to ask for, so text
            // that came in empty never passes the limit.
            want = static_cast<DWORD>(std::min<size_t>(want, limit - text.size()));
        }
        DWORD n = 0;
        if (!ReadFile(h, buffer, want, &n, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE;  // the writer is done
        if (n == 0) return true;
        text.append(buffer, n);
    }
}

// Typed text, whatever the console's code page: read as UTF-16, kept as UTF-8.
bool ReadConsoleText(HANDLE h, size_t limit, std::string& text) {
    wchar_t buffer[4096];
    std::wstring typed;
    for (;;) {
        DWORD n = 0;
        if (!ReadConsoleW(h, buffer, 4096, &n, nullptr)) return false;
        if (n == 0) break;
        std::wstring chunk(buffer, n);
        // Ctrl-Z at the start of a line ends the input, as the system's own tools take it.
        const size_t eof = chunk.find(L'\x1a');
        typed += chunk.substr(0, eof);
        if (eof != std::wstring::npos) break;
        if (limit && Narrow(typed).size() >= limit) break;
    }
    // Done on the joined text, so a pair split between two chunks is still found; a lone carriage
    // return stays.
    for (size_t at; (at = typed.find(L"\r\n")) != std::wstring::npos;) typed.erase(at, 1);
    text = Narrow(typed);
    if (limit && text.size() > limit) text.resize(limit);
    return true;
}

HANDLE holdDone = nullptr;
LONG holds = 0;

BOOL WINAPI HoldEnd(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Closing the window or logging off: the save finishes first.
    if (holdDone) WaitForSingleObject(holdDone, 4000);
    return FALSE;
}

}  // namespace

bool ReadPlainFile(const std::string& path, size_t limit, bool noFollow, std::string& text, std::string& why) {
    // Backup semantics let a folder open, so it can be reported as one. With noFollow the link
    // itself is opened and its reparse attribute shows below; otherwise the target is opened.
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = std::strerror(ErrnoOf(GetLastError()));
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) why = std::strerror(ErrnoOf(GetLastError()));
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) why = "it is a folder";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) why = "it is a link, which is not followed";
    else if (GetFileType(h) != FILE_TYPE_DISK) why = "not a plain file";
    // The caller passes why empty: an old reason left in it would skip the read and return false.
    if (why.empty() && !ReadAll(h, limit, text)) why = "read error";
    CloseHandle(h);
    return why.empty();
}

bool ReadStandardInput(size_t limit, std::string& text) {
    const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;  // none given: nothing to read
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a pipe or file falls through to
    // ReadAll.
    if (GetConsoleMode(h, &mode)) return ReadConsoleText(h, limit, text);
    return ReadAll(h, limit, text);
}

EndRequestsHeld::EndRequestsHeld() : saved_{} {
    if (InterlockedIncrement(&holds) != 1) return;
    if (!holdDone) holdDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (holdDone) ResetEvent(holdDone);
    SetConsoleCtrlHandler(HoldEnd, TRUE);
}

EndRequestsHeld::~EndRequestsHeld() {
    if (InterlockedDecrement(&holds) != 0) return;
    if (holdDone) SetEvent(holdDone);
    SetConsoleCtrlHandler(HoldEnd, FALSE);
}
