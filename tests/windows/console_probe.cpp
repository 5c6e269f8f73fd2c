// Runs a program in this console and says whether the console came back as
// it was: the input mode, the cursor, and the active screen buffer (a mark
// written into the buffer that was active must be readable again). Wine does
// not redraw the old buffer in a terminal, so the API's answers are the proof.
//   console_probe REPORT-FILE PROGRAM
#include <windows.h>

#include <cstdio>
#include <string>

#include "start_in_console.h"

namespace {
constexpr wchar_t Mark[] = L"console-probe-mark";
constexpr DWORD MarkLength = sizeof Mark / sizeof Mark[0] - 1;

HANDLE Open(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: console_probe REPORT-FILE PROGRAM\n");
        return 2;
    }
    HANDLE in = Open(L"CONIN$"), out = Open(L"CONOUT$");
    DWORD modeBefore = 0;
    CONSOLE_CURSOR_INFO cursorBefore{};
    GetConsoleMode(in, &modeBefore);
    GetConsoleCursorInfo(out, &cursorBefore);
    DWORD done = 0;
    const COORD at{0, 24};
    WriteConsoleOutputCharacterW(out, Mark, MarkLength, at, &done);

    PROCESS_INFORMATION pi{};
    if (!StartInThisConsole(argv[2], pi)) {
        std::fprintf(stderr, "console_probe: cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);

    // CONOUT$ is whichever buffer is active now.
    HANDLE active = Open(L"CONOUT$");
    wchar_t seen[MarkLength + 1] = {};
    ReadConsoleOutputCharacterW(active, seen, MarkLength, at, &done);
    DWORD modeAfter = 0;
    CONSOLE_CURSOR_INFO cursorAfter{};
    GetConsoleMode(in, &modeAfter);
    GetConsoleCursorInfo(active, &cursorAfter);

    FILE* report = _wfopen(argv[1], L"w");
    if (!report) return 2;
    std::fprintf(report, "status %lu\n", status);
    std::fprintf(report, "input mode %s (before %#lx, after %#lx)\n", modeBefore == modeAfter ? "same" : "changed",
                 modeBefore, modeAfter);
    std::fprintf(report, "active buffer %s\n", std::wstring(seen) == Mark ? "the same" : "another");
    std::fprintf(report, "cursor %s (before %lu%s, after %lu%s)\n",
                 cursorBefore.dwSize == cursorAfter.dwSize && cursorBefore.bVisible == cursorAfter.bVisible ? "same"
                                                                                                          : "changed",
                 cursorBefore.dwSize, cursorBefore.bVisible ? " shown" : " hidden", cursorAfter.dwSize,
                 cursorAfter.bVisible ? " shown" : " hidden");
    std::fclose(report);
    return static_cast<int>(status);
}
