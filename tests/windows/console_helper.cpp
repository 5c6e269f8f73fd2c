// Starts a program in this console and acts on the console it shares with
// it, as a sysop's window would, writing what it saw to a report file:
//   console_helper resize REPORT PROGRAM   the window made 70 x 20 and back to
//       80 x 25, first with SetConsoleWindowInfo alone (no event), then with
//       SetConsoleScreenBufferSize (an event): the notice each time, then the
//       main menu cell for cell as before, and the clock moving
//   console_helper crash REPORT PROGRAM    a thread of the program started at
//       address 0 once its menu is up: the crash path runs
//   console_helper crash REPORT PROGRAM OUTPUT   the same with the program's
//       standard output going to the file OUTPUT
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "start_in_console.h"

namespace {

constexpr SHORT Cols = 80, Rows = 25;
FILE* report = nullptr;

HANDLE Open(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// The cells of the active screen buffer (the program's own), a row at a time.
struct Screen {
    std::vector<std::wstring> text;
    std::vector<std::vector<WORD>> colours;
};

Screen Read() {
    Screen s;
    HANDLE out = Open(L"CONOUT$");
    for (SHORT row = 0; row < Rows; ++row) {
        std::wstring chars(Cols, L' ');
        std::vector<WORD> attrs(Cols);
        DWORD n = 0;
        ReadConsoleOutputCharacterW(out, chars.data(), Cols, COORD{0, row}, &n);
        ReadConsoleOutputAttribute(out, attrs.data(), Cols, COORD{0, row}, &n);
        s.text.push_back(chars);
        s.colours.push_back(attrs);
    }
    CloseHandle(out);
    return s;
}

bool Shows(const Screen& s, const wchar_t* needle) {
    for (const auto& row : s.text)
        if (row.find(needle) != std::wstring::npos) return true;
    return false;
}

bool WaitFor(const wchar_t* needle, DWORD ms = 10000) {
    for (DWORD waited = 0; waited < ms; waited += 100) {
        if (Shows(Read(), needle)) return true;
        Sleep(100);
    }
    return false;
}

// Rows 1 to 23 and 25 alike, characters and colours (row 24 holds the clock).
int Differences(const Screen& a, const Screen& b) {
    int differ = 0;
    for (int r = 0; r < Rows; ++r) {
        if (r == 23) continue;
        for (int c = 0; c < Cols; ++c) differ += a.text[r][c] != b.text[r][c] || a.colours[r][c] != b.colours[r][c];
    }
    return differ;
}

void Say(const char* what, bool ok) { std::fprintf(report, "%s %s\n", what, ok ? "yes" : "no"); }

void Window(SHORT cols, SHORT rows) {
    HANDLE out = Open(L"CONOUT$");
    const SMALL_RECT w{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    if (!SetConsoleWindowInfo(out, TRUE, &w)) std::fprintf(report, "SetConsoleWindowInfo failed %lu\n", GetLastError());
    CloseHandle(out);
}

void Buffer(SHORT cols, SHORT rows) {
    HANDLE out = Open(L"CONOUT$");
    if (!SetConsoleScreenBufferSize(out, COORD{cols, rows}))
        std::fprintf(report, "SetConsoleScreenBufferSize failed %lu\n", GetLastError());
    CloseHandle(out);
}

void Key(wchar_t ch, WORD vk) {
    HANDLE in = Open(L"CONIN$");
    INPUT_RECORD r[2]{};
    for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        r[i].Event.KeyEvent.bKeyDown = i == 0;
        r[i].Event.KeyEvent.wRepeatCount = 1;
        r[i].Event.KeyEvent.wVirtualKeyCode = vk;
        r[i].Event.KeyEvent.uChar.UnicodeChar = ch;
    }
    DWORD n = 0;
    WriteConsoleInputW(in, r, 2, &n);
    CloseHandle(in);
}

constexpr wchar_t Menu[] = L"Plix User v1.0; Configuration";
constexpr wchar_t Notice[] = L"Please make the console at least 80 x 25.";

void Resize(const char* how, bool event, const Screen& before) {
    std::fprintf(report, "-- %s\n", how);
    Window(70, 20);
    if (event) Buffer(70, 20);
    Say("notice", WaitFor(Notice));
    if (event) Buffer(Cols, Rows);
    Window(Cols, Rows);
    const bool menu = WaitFor(Menu);
    // The whole menu back, however long a loaded machine takes to draw it.
    Screen after = Read();
    int differ = Differences(before, after);
    for (DWORD waited = 0; differ && waited < 10000; waited += 100) {
        Sleep(100);
        after = Read();
        differ = Differences(before, after);
    }
    Say("menu", menu);
    std::fprintf(report, "cells differing %d\n", differ);
    // The clock ticks each second; a loaded machine may draw the tick late.
    bool moved = false;
    for (DWORD waited = 0; !moved && waited < 10000; waited += 100) {
        Sleep(100);
        moved = Read().text[23] != after.text[23];
    }
    Say("clock moving", moved);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: console_helper resize|crash REPORT PROGRAM [OUTPUT]\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    report = _wfopen(argv[2], L"w");
    if (!report) return 2;
    HANDLE output = nullptr;
    if (argc == 5) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        output = CreateFileW(argv[4], GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        if (output == INVALID_HANDLE_VALUE) return 2;
    }
    PROCESS_INFORMATION pi{};
    const bool started = StartInThisConsole(argv[3], pi, output);
    if (output) CloseHandle(output);
    if (!started) {
        std::fprintf(report, "cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    // Bounds, not pauses: a loaded machine's Wine may take its time.
    Say("started", WaitFor(Menu, 60000));
    Sleep(500);
    if (mode == L"resize") {
        const Screen before = Read();
        Resize("window alone", false, before);
        Resize("buffer and window", true, before);
        Key(L'7', '7');
        Say("exit question", WaitFor(L"Save changes (Y/n) ?"));
        Key(L'\r', VK_RETURN);
    } else {
        HANDLE t = CreateRemoteThread(pi.hProcess, nullptr, 0, nullptr, nullptr, 0, nullptr);
        Say("crash thread", t != nullptr);
        if (t) CloseHandle(t);
    }
    const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    if (!ended) TerminateProcess(pi.hProcess, 1);
    std::fprintf(report, "status %lu\n", ended ? status : 999);
    std::fclose(report);
    return 0;
}
