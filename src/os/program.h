// Ending the program. Halt unwinds to the top of the run, where the exit
// handler chain runs; failures carry a code of the fatal-error table and
// the code address where they arose.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>

struct ProgramHalt {
    int code;
};

struct IoError : std::exception {
    int code;
    uintptr_t address;  // code address of the call that failed; 0 if unknown
    int err;            // the errno behind code where it says more (PlainWords); 0 if unknown
    IoError(int c, uintptr_t a, int e = 0) : code(c), address(a), err(e) {}
    const char* what() const noexcept override { return "I/O error"; }
};

// Ends the program with code through the normal path (0:0 as location).
[[noreturn]] void Halt(int code);

// What the exit handlers read and may reset.
struct ExitState {
    int code = 0;
    uint16_t segment = 0, offset = 0;
};
ExitState& Exit();
// Turns a code address into segment:offset relative to the program image.
void SetFailureLocation(uintptr_t address);

using ExitProc = void (*)();
// Installs handler as the exit handler and returns the one before it.
ExitProc InstallExitHandler(ExitProc handler);
// Runs the installed handler (which may chain to the one before it).
void RunExitHandler();

// Whether text for the terminal, or printed once the screen is gone, is to
// be UTF-8: the locale's character set (the C library's locale is set from
// the environment for it, the character type only); on Windows always, as
// the programs set the console's code page to UTF-8 for the run.
bool TextOutputIsUtf8();

// Writes UTF-8 text to fd (1 or 2) straight, with no library buffer between:
// safe in a signal handler or a crash filter. On a Windows console it goes as
// UTF-16, which shows whatever the console's code page; to a file or a pipe,
// as the bytes (there with CR LF line ends).
void WriteOutText(int fd, const char* text, size_t size);

// The start of the program's image, so that addresses can be given relative to it.
uintptr_t ImageBase();

// Where the program's own code lies (its executable segments, no library's);
// POSIX only. Learnt on the first call: call it before a signal handler needs it.
struct CodeRange {
    uintptr_t low = 0, high = 0;
};
CodeRange ProgramCode();

// The code address just after the call of it, in the caller: a place in the
// caller's own code however the caller itself was reached.
uintptr_t CodeAddressHere();

// While one exists, the requests to end the program (Ctrl-C, a hang-up, a
// closed console window ...) wait, so a save in progress is never cut short
// with its temporary left in the folder; nor does the file size limit end it.
class EndRequestsHeld {
public:
    EndRequestsHeld();
    ~EndRequestsHeld();
    EndRequestsHeld(const EndRequestsHeld&) = delete;
    EndRequestsHeld& operator=(const EndRequestsHeld&) = delete;

private:
    alignas(8) unsigned char saved_[128];  // the system's own record of what was held before
    alignas(8) unsigned char savedSizeAction_[256];  // and of what SIGXFSZ did (POSIX)
};

// For the whole run the file size limit (ulimit -f) fails the write with
// EFBIG, which the files layer reports, rather than ending the program with
// the screen's notice or the save's report unshown. A terminal device leaves
// a signal found ignored as it is, so this is called before one is opened.
// POSIX only; nothing on Windows, which has no such limit.
void FileSizeLimitFailsWrites();

#define PX_CALLER_ADDRESS() reinterpret_cast<uintptr_t>(__builtin_return_address(0))
