#include "os/program.h"

#include <windows.h>

namespace {
ExitState exitState;
ExitProc exitHandler = nullptr;
}  // namespace

void Halt(int code) { throw ProgramHalt{code}; }

ExitState& Exit() { return exitState; }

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
