#include "console/device.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <deque>

#include "console/input_records.h"
#include "pc/cp437.h"

namespace {

constexpr char TooSmallNotice[] = "Please make the console at least 80 x 25.";
// The console was closed, or the sysop is logging off: as if hung up.
constexpr int LostStatus = 129;
// Cursor sizes, in per cent of the cell: the PC's underline, half and full block.
constexpr DWORD CursorSizes[] = {12, 50, 100};

CrashReportWriter crashWriter = nullptr;
// The filter the program had before the device's: its own restores (the console's code page).
LPTOP_LEVEL_EXCEPTION_FILTER earlierFilter = nullptr;

class ConsoleDevice;
ConsoleDevice* openDevice = nullptr;
// Set by the control handler's thread: the window is closing, or Windows ends.
HANDLE closingEvent = nullptr;
HANDLE restoredEvent = nullptr;

class ConsoleDevice : public Device {
public:
    ~ConsoleDevice() override {
        if (!shutDown) Shutdown({});
    }
    bool Open(std::string& error);
    void Present(const Frame& frame) override;
    InputEvent WaitInput(int timeoutMs) override;
    bool InputWaiting() override;
    void Tone(int, int) override;
    LockStates Locks() override;
    DateTime Now() override;
    uint32_t FreeMemory() override;
    bool Monochrome() override { return false; }
    void Shutdown(const std::vector<std::string>& lines) override;
    // The sysop's console back as it was; safe to call twice, from any thread.
    void Restore();

private:
    void Layout();
    void Draw(bool all);
    void ShowNotice();
    void SetCursor();
    bool Fill();
    void CheckSize();

    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE found = INVALID_HANDLE_VALUE;  // the buffer that was active
    HANDLE buffer = INVALID_HANDLE_VALUE;
    DWORD foundInputMode = 0;
    CONSOLE_CURSOR_INFO foundCursor{};
    bool shutDown = true;
    LONG restored = 0;
    Frame last{}, shown{};
    bool haveLast = false, haveShown = false;
    bool fits = false;
    int cols = 0, rows = 0;
    SMALL_RECT window{};  // the console's window when the layout was made
    ConsoleInputState state;
    std::deque<InputEvent> queue;
    bool noticeBeeped = false;
    uint32_t controls = 0;  // the lock keys as the last key record gave them
    int cursorShown = -1;   // the shape last given to the console
};

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;  // they do not interrupt, as on the PC
    default:
        // Closing, log-off, shut-down: the run ends through its own exit, which
        // restores the console; Windows ends the process once this returns.
        if (closingEvent) SetEvent(closingEvent);
        if (restoredEvent) WaitForSingleObject(restoredEvent, 4000);
        return TRUE;
    }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    if (openDevice) openDevice->Restore();
    if (!crashWriter) return earlierFilter ? earlierFilter(info) : EXCEPTION_CONTINUE_SEARCH;
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    const int sig = code == EXCEPTION_INT_DIVIDE_BY_ZERO || code == EXCEPTION_FLT_DIVIDE_BY_ZERO ? SIGFPE : SIGSEGV;
    const int status = crashWriter(1, sig, reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress));
    // The report is out (as UTF-16 on a console, so whatever the code page); now the program's own restores.
    if (earlierFilter) earlierFilter(info);
    ExitProcess(static_cast<UINT>(status));
}

bool ConsoleDevice::Open(std::string& error) {
    in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
    found = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (in == INVALID_HANDLE_VALUE || found == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &foundInputMode) ||
        !GetConsoleScreenBufferInfo(found, &info)) {
        error = "plixcfg: no console to talk to (run it in a console window)";
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (found != INVALID_HANDLE_VALUE) CloseHandle(found);
        return false;
    }
    GetConsoleCursorInfo(found, &foundCursor);
    buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) {
        error = "plixcfg: cannot make a screen of its own on the console";
        CloseHandle(in);
        CloseHandle(found);
        return false;
    }
    // The buffer as large as the window: no scroll bars, every cell on view.
    const COORD size{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                     static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
    SetConsoleScreenBufferSize(buffer, size);
    // Processed, so the bell (Tone) sounds and draws nothing; no wrapping.
    SetConsoleMode(buffer, ENABLE_PROCESSED_OUTPUT);
    closingEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    restoredEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnControl, TRUE);
    earlierFilter = SetUnhandledExceptionFilter(OnCrash);
    SetConsoleActiveScreenBuffer(buffer);
    // No processed input (Ctrl-C is a key), no quick edit (the mouse is ours).
    SetConsoleMode(in, ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS);
    shutDown = false;
    openDevice = this;
    Layout();
    return true;
}

void ConsoleDevice::Restore() {
    if (InterlockedExchange(&restored, 1)) return;
    SetConsoleActiveScreenBuffer(found);
    SetConsoleMode(in, foundInputMode);
    SetConsoleCursorInfo(found, &foundCursor);
    if (restoredEvent) SetEvent(restoredEvent);
}

void ConsoleDevice::Shutdown(const std::vector<std::string>& lines) {
    if (shutDown) return;
    shutDown = true;
    Restore();
    openDevice = nullptr;
    CloseHandle(buffer);
    // The last lines on the sysop's own console, as the PC showed them.
    DWORD mode = 0;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool console = GetConsoleMode(out, &mode);
    for (const std::string& line : lines) {
        if (console) {
            std::wstring text;
            for (unsigned char c : line) text += static_cast<wchar_t>(Cp437ToUnicode(c));
            text += L"\r\n";
            DWORD wrote = 0;
            WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
        } else {
            const std::string text = Cp437ToText(line, true) + "\n";
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
    }
    std::fflush(stdout);
    CloseHandle(found);
    CloseHandle(in);
}

void ConsoleDevice::Layout() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    window = info.srWindow;
    cols = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    fits = cols >= ScreenCols && rows >= ScreenRowCount;
    state.offX = info.srWindow.Left + (fits ? (cols - ScreenCols) / 2 : 0);
    state.offY = info.srWindow.Top + (fits ? (rows - ScreenRowCount) / 2 : 0);
    // Whatever the buffer holds now is wrong: blanks, then every cell again.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(buffer, 7, cells, COORD{0, 0}, &done);
    haveShown = false;
    if (!fits) ShowNotice();
    else if (haveLast) Draw(true);
}

void ConsoleDevice::ShowNotice() {
    CONSOLE_CURSOR_INFO hidden{1, FALSE};
    SetConsoleCursorInfo(buffer, &hidden);
    cursorShown = -1;
    std::wstring text(TooSmallNotice, TooSmallNotice + sizeof TooSmallNotice - 1);
    DWORD done = 0;
    WriteConsoleOutputCharacterW(buffer, text.data(), static_cast<DWORD>(std::min<size_t>(text.size(), cols)),
                                 COORD{static_cast<SHORT>(state.offX), static_cast<SHORT>(state.offY)}, &done);
}

void ConsoleDevice::Draw(bool all) {
    for (int r = 0; r < ScreenRowCount; ++r) {
        int c = 0;
        while (c < ScreenCols) {
            if (!all && haveShown && shown.cells[r][c] == last.cells[r][c]) {
                ++c;
                continue;
            }
            // One run of changed cells.
            int end = c;
            while (end < ScreenCols && (all || !haveShown || !(shown.cells[r][end] == last.cells[r][end]))) ++end;
            CHAR_INFO run[ScreenCols];
            for (int i = c; i < end; ++i) {
                const Cell& cell = last.cells[r][i];
                run[i - c].Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(cell.ch));
                // The PC's attribute is the console's: blue, green, red, bright;
                // bit 7 blinks on the PC, which the console cannot.
                run[i - c].Attributes = static_cast<WORD>(cell.attr & 0x7F);
            }
            SMALL_RECT where{static_cast<SHORT>(state.offX + c), static_cast<SHORT>(state.offY + r),
                             static_cast<SHORT>(state.offX + end - 1), static_cast<SHORT>(state.offY + r)};
            WriteConsoleOutputW(buffer, run, COORD{static_cast<SHORT>(end - c), 1}, COORD{0, 0}, &where);
            c = end;
        }
    }
    shown = last;
    haveShown = true;
    SetCursor();
}

void ConsoleDevice::SetCursor() {
    const int shape = static_cast<int>(last.cursorShape);
    if (last.cursorShape != CursorShape::Hidden)
        SetConsoleCursorPosition(buffer, COORD{static_cast<SHORT>(state.offX + last.cursorCol - 1),
                                               static_cast<SHORT>(state.offY + last.cursorRow - 1)});
    if (shape == cursorShown) return;
    CONSOLE_CURSOR_INFO ci{};
    ci.bVisible = last.cursorShape != CursorShape::Hidden;
    ci.dwSize = ci.bVisible ? CursorSizes[shape] : 1;
    SetConsoleCursorInfo(buffer, &ci);
    cursorShown = shape;
}

void ConsoleDevice::Present(const Frame& frame) {
    if (shutDown) return;
    last = frame;
    haveLast = true;
    if (fits) Draw(false);
}

// The record in the translation's own form; false for one it has no use for.
bool RecordOf(const INPUT_RECORD& ir, ConsoleRecord& r) {
    switch (ir.EventType) {
    case KEY_EVENT:
        r.type = ConsoleRecord::Type::Key;
        r.keyDown = ir.Event.KeyEvent.bKeyDown;
        r.repeat = ir.Event.KeyEvent.wRepeatCount;
        r.virtualKey = ir.Event.KeyEvent.wVirtualKeyCode;
        r.ch = static_cast<char16_t>(ir.Event.KeyEvent.uChar.UnicodeChar);
        r.controls = ir.Event.KeyEvent.dwControlKeyState;
        return true;
    case MOUSE_EVENT:
        r.type = ConsoleRecord::Type::Mouse;
        r.x = ir.Event.MouseEvent.dwMousePosition.X;
        r.y = ir.Event.MouseEvent.dwMousePosition.Y;
        r.buttons = ir.Event.MouseEvent.dwButtonState;
        r.mouseFlags = ir.Event.MouseEvent.dwEventFlags;
        return true;
    case WINDOW_BUFFER_SIZE_EVENT:
        r.type = ConsoleRecord::Type::Size;
        r.cols = ir.Event.WindowBufferSizeEvent.dwSize.X;
        r.rows = ir.Event.WindowBufferSizeEvent.dwSize.Y;
        return true;
    default: return false;
    }
}

// The window as the console has it now: one made smaller or larger while its
// buffer stays as it was sends no event, so every pass of the wait looks.
void ConsoleDevice::CheckSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    const SMALL_RECT& now = info.srWindow;
    if (now.Left != window.Left || now.Top != window.Top || now.Right != window.Right || now.Bottom != window.Bottom)
        Layout();
}

// Reads what records there are into the queue; false when the console is gone.
bool ConsoleDevice::Fill() {
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!ReadConsoleInputW(in, records, 64, &n)) return false;
    for (DWORD i = 0; i < n; ++i) {
        ConsoleRecord r;
        if (!RecordOf(records[i], r)) continue;
        if (r.type == ConsoleRecord::Type::Key) controls = r.controls;
        const ConsoleInput got = TranslateRecord(r, state);
        switch (got.kind) {
        case ConsoleInput::Kind::None: break;
        case ConsoleInput::Kind::Resize: Layout(); break;
        case ConsoleInput::Kind::Key:
            if (!fits) {
                // Nothing acts on a screen the sysop cannot see.
                if (!noticeBeeped) Tone(0, 0);
                noticeBeeped = true;
                break;
            }
            for (int k = 0; k < got.count; ++k) queue.push_back(InputEvent::OfKey(got.key));
            break;
        case ConsoleInput::Kind::Mouse:
            if (fits) queue.push_back(InputEvent::OfMouse(got.mouse, got.col, got.row));
            break;
        }
    }
    if (fits) noticeBeeped = false;
    return true;
}

InputEvent ConsoleDevice::WaitInput(int timeoutMs) {
    InputEvent closed;
    closed.kind = InputEvent::Kind::Closed;
    closed.exitStatus = LostStatus;
    if (shutDown) return closed;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (!queue.empty()) {
            const InputEvent e = queue.front();
            queue.pop_front();
            return e;
        }
        CheckSize();
        DWORD wait = INFINITE;
        if (timeoutMs >= 0) {
            const ULONGLONG spent = GetTickCount64() - start;
            if (spent >= static_cast<ULONGLONG>(timeoutMs)) return InputEvent{};
            wait = static_cast<DWORD>(timeoutMs - spent);
        }
        // The clock waits on the input itself: no polling.
        const HANDLE waitOn[] = {in, closingEvent};
        const DWORD got = WaitForMultipleObjects(2, waitOn, FALSE, wait);
        if (got == WAIT_OBJECT_0 + 1) return closed;
        if (got == WAIT_TIMEOUT) return InputEvent{};
        if (got != WAIT_OBJECT_0 || !Fill()) return closed;
    }
}

bool ConsoleDevice::InputWaiting() {
    if (shutDown) return false;
    if (!queue.empty()) return true;
    if (!fits) return false;
    // Only records that make a key or a click count: a key's release, which
    // follows every press, must not hold back the next frame.
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!PeekConsoleInputW(in, records, 64, &n)) return false;
    ConsoleInputState probe = state;
    for (DWORD i = 0; i < n; ++i) {
        ConsoleRecord r;
        if (!RecordOf(records[i], r)) continue;
        const ConsoleInput::Kind kind = TranslateRecord(r, probe).kind;
        if (kind == ConsoleInput::Kind::Key || kind == ConsoleInput::Kind::Mouse) return true;
    }
    return false;
}

// The console's own bell (the sound or flash the sysop chose for it), never
// a wait: a BEL through processed output, which draws nothing.
void ConsoleDevice::Tone(int, int) {
    if (shutDown) return;
    DWORD wrote = 0;
    WriteConsoleW(buffer, L"\a", 1, &wrote, nullptr);
}

LockStates ConsoleDevice::Locks() {
    LockStates s;
    s.caps = controls & CAPSLOCK_ON;
    s.num = controls & NUMLOCK_ON;
    s.scroll = controls & SCROLLLOCK_ON;
    return s;
}

DateTime ConsoleDevice::Now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    DateTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.dayOfWeek = st.wDayOfWeek;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    return t;
}

uint32_t ConsoleDevice::FreeMemory() {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m)) return 0;
    return static_cast<uint32_t>(std::min<DWORDLONG>(m.ullAvailPhys, UINT32_MAX));
}

}  // namespace

std::unique_ptr<Device> OpenTerminalDevice(std::string& error) {
    auto device = std::make_unique<ConsoleDevice>();
    if (!device->Open(error)) return nullptr;
    return device;
}

void SetCrashReportWriter(CrashReportWriter writer) { crashWriter = writer; }

int EndingSignal() { return 0; }

void EndBySignal(int sig) { ExitProcess(128 + static_cast<UINT>(sig)); }
