#include "os/program.h"

#include <windows.h>

namespace {
HANDLE holdDone = nullptr;
LONG holds = 0;

BOOL WINAPI HoldEnd(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Closing the window or logging off: the save finishes first.
    if (holdDone) WaitForSingleObject(holdDone, 4000);
    return FALSE;
}
}  // namespace

bool TextOutputIsUtf8() { return true; }

namespace {
// The bytes to the console as UTF-16, or as they are to a file or a pipe;
// the C library's write is not used, as it reads the bytes through its locale.
void WriteOutPart(HANDLE h, bool console, const char* text, size_t size) {
    if (console) {
        wchar_t wide[512];
        const int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide, 512);
        DWORD wrote = 0;
        if (n > 0) WriteConsoleW(h, wide, static_cast<DWORD>(n), &wrote, nullptr);
        return;
    }
    while (size > 0) {
        DWORD wrote = 0;
        if (!WriteFile(h, text, static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) return;
        text += wrote;
        size -= wrote;
    }
}
}  // namespace

void WriteOutText(int fd, const char* text, size_t size) {
    const HANDLE h = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    const bool console = GetConsoleMode(h, &mode) != 0;
    // Whole lines, each ended CR LF, in parts no longer than the buffer
    // above holds (a part backs up to the start of a character).
    while (size > 0) {
        size_t part = 0;
        while (part < size && part < 256 && text[part] != '\n') ++part;
        if (part == 256)
            while (part > 0 && (static_cast<unsigned char>(text[part]) & 0xC0) == 0x80) --part;
        if (part == 0 && text[0] != '\n') part = 1;  // a lone continuation byte, as it is
        WriteOutPart(h, console, text, part);
        text += part;
        size -= part;
        if (size > 0 && text[0] == '\n') {
            WriteOutPart(h, console, "\r\n", 2);
            ++text;
            --size;
        }
    }
}

uintptr_t ImageBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)); }

void FileSizeLimitFailsWrites() {}

EndRequestsHeld::EndRequestsHeld() : saved_{} {
    if (InterlockedIncrement(&holds) != 1) return;
    if (!holdDone) holdDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Manual reset: the last release left it set, and HoldEnd would not wait.
    if (holdDone) ResetEvent(holdDone);
    SetConsoleCtrlHandler(HoldEnd, TRUE);
}

EndRequestsHeld::~EndRequestsHeld() {
    if (InterlockedDecrement(&holds) != 0) return;
    if (holdDone) SetEvent(holdDone);
    SetConsoleCtrlHandler(HoldEnd, FALSE);
}
