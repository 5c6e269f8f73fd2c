#include "os/program.h"

// What ending the program means on every system; the system's own part
// (the image's base, held end requests) is in program_posix.cpp and
// win/program.cpp.
namespace {
ExitState exitState;
ExitProc exitHandler = nullptr;
}  // namespace

[[gnu::noinline]] uintptr_t CodeAddressHere() { return PX_CALLER_ADDRESS(); }

void Halt(int code) { throw ProgramHalt{code}; }

ExitState& Exit() { return exitState; }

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
