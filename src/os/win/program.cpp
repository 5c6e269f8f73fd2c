#include "os/program.h"

#include <windows.h>

#include <cstdlib>

namespace {
ExitState exitState;
ExitProc exitHandler = nullptr;

// Text goes to the console as UTF-8, as to files and pipes, whatever code
// page the sysop's console has; the console gets its own back at the end.
class ConsoleCodePage {
public:
    ConsoleCodePage() : output_(GetConsoleOutputCP()), input_(GetConsoleCP()) {
        if (output_) SetConsoleOutputCP(CP_UTF8);
        if (input_) SetConsoleCP(CP_UTF8);
        std::atexit(Restore);
    }

private:
    static void Restore() {
        if (saved->output_) SetConsoleOutputCP(saved->output_);
        if (saved->input_) SetConsoleCP(saved->input_);
    }
    static ConsoleCodePage* saved;
    UINT output_, input_;
};
ConsoleCodePage codePage;
ConsoleCodePage* ConsoleCodePage::saved = &codePage;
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
