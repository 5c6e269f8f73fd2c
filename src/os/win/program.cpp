/*
 * Answers questions about the running program and puts off its end during a save: holds counts the
 * live EndRequestsHeld objects, and HoldEnd stays registered from the first to the last of them.
 */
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

uintptr_t ImageBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)); }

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
