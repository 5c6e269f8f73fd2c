#include "os/program.h"

#include <windows.h>

namespace {
ExitState exitState;
ExitProc exitHandler = nullptr;

HANDLE holdDone = nullptr;
LONG holds = 0;

BOOL WINAPI HoldEnd(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Closing the window or logging off: the save finishes first.
    if (holdDone) WaitForSingleObject(holdDone, 4000);
    return FALSE;
}
}  // namespace

[[gnu::noinline]] uintptr_t CodeAddressHere() { return PX_CALLER_ADDRESS(); }

void Halt(int code) { throw ProgramHalt{code}; }

ExitState& Exit() { return exitState; }

bool TextOutputIsUtf8() { return true; }

uintptr_t ImageBase() { return reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)); }

void SetFailureLocation(uintptr_t address) {
    if (address == 0) {
        exitState.segment = exitState.offset = 0;
        return;
    }
    const uintptr_t rel = address - ImageBase();
    exitState.segment = static_cast<uint16_t>(rel >> 16);
    exitState.offset = static_cast<uint16_t>(rel & 0xFFFF);
}

ExitProc InstallExitHandler(ExitProc handler) {
    ExitProc previous = exitHandler;
    exitHandler = handler;
    return previous;
}

void RunExitHandler() {
    if (exitHandler) exitHandler();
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
