// Linked into each program itself (not through the library, where nothing
// would pull it in): the console set up for UTF-8 before main runs.
#include <windows.h>

#include <csignal>
#include <cstdlib>

namespace {

// Text goes to the console as UTF-8, as to files and pipes, whatever code
// page the sysop's console has; the console gets its own back at the end,
// however the run ends: normally, by abort, or by a crash (the screen
// device's crash filter runs this one's after its report).
class ConsoleCodePage {
public:
    ConsoleCodePage() : output_(GetConsoleOutputCP()), input_(GetConsoleCP()) {
        if (output_) SetConsoleOutputCP(CP_UTF8);
        if (input_) SetConsoleCP(CP_UTF8);
        std::atexit(Restore);
        std::signal(SIGABRT, [](int) { Restore(); });
        SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG {
            Restore();
            return EXCEPTION_CONTINUE_SEARCH;
        });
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
