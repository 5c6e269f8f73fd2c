// The exit handler: a short report of the failure that ended the program.
#include <signal.h>

#include <cstring>

#include "app.h"
#include "pc/console.h"
#include "os/error_words.h"
#include "os/program.h"

namespace {
const char* FindMessage(int code) { return ReportWords(code); }

// The report's fixed lines, in code page 437.
constexpr const char* Heading = "\xC4\xCD\xD8\xCD\xC4 A Small error has developed.  ";
constexpr const char* Contact[3] = {
    "If the problem is out of your hands, please let me",
    "know through the plixcfg issue tracker, and send the",
    "lines below with a few words on what you were doing.",
};
constexpr const char* Cheers = "             Cheers,    ";
constexpr const char* SignOff = "                        The plixcfg maintainers.";

// Codes up to 5, and 100, are reported without the contact lines: 3 prints only problem and
// address, 204 prints all.
bool WithContact(int code) { return code > 5 && code != 100; }

ExitProc previousHandler = nullptr;
}  // namespace

std::string ErrorMessage(int code) {
    if (const char* text = FindMessage(code)) return text;
    return "Unknown error " + std::to_string(code) + ".";
}

void FatalErrorReport() {
    ExitState& state = Exit();
    // Codes 0 and 1 end without a report; the reset and the handler swap below are skipped too.
    if (state.code <= 1) return;
    // Legible whatever screen was showing when the failure came.
    ConsoleColours(7, 0);
    ClearScreen();
    GotoXY(1, 1);
    ConsoleWriteLn(Heading);
    ConsoleWriteLn("Problem : " + ErrorMessage(state.code) + "  Please correct this error.");
    if (WithContact(state.code))
        for (const char* line : Contact) ConsoleWriteLn(line);
    ConsoleWriteLn("Address - " + std::to_string(state.segment) + ":" + std::to_string(state.offset));
    ConsoleWriteLn(Cheers);
    ConsoleWriteLn(SignOff);
    // state refers to the shared exit state, so this comes after the last line that reads it; the
    // handler put back next finds the failure cleared.
    state = ExitState{};
    InstallExitHandler(previousHandler);
}

// Call it once: a second call would keep FatalErrorReport as its own predecessor.
void InstallFatalErrorReport() { previousHandler = InstallExitHandler(FatalErrorReport); }

// The same report from a signal handler or a crash filter: only
// async-signal-safe calls, and UTF-8 written directly since the screen is
// already gone.
namespace {
void PutText(int fd, const char* s) { WriteOutText(fd, s, std::strlen(s)); }

// Digits are filled in from the end of the buffer; a 32-bit value needs ten and the NUL. The
// do-while makes 0 print as "0".
void PutNumber(int fd, unsigned v) {
    char buf[12];
    int i = sizeof buf;
    buf[--i] = '\0';
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && i > 0);
    PutText(fd, buf + i);
}
}  // namespace

int WriteCrashReport(int fd, int signal, uintptr_t faultAddress) {
    // Both codes pass WithContact, so the contact lines below are printed without asking.
    const int code = signal == SIGFPE ? 200 : 204;
    // Relative to the image base, so the figure does not depend on where the program was loaded;
    // an address below the base gives 0.
    const uintptr_t rel = faultAddress >= ImageBase() ? faultAddress - ImageBase() : 0;
    PutText(fd, "\xE2\x94\x80\xE2\x95\x90\xE2\x95\xAA\xE2\x95\x90\xE2\x94\x80 A Small error has developed.  \n");
    PutText(fd, "Problem : ");
    // Not ErrorMessage, whose std::string may allocate, which a signal handler must not do. Both
    // codes therefore need words of their own.
    PutText(fd, FindMessage(code));
    PutText(fd, "  Please correct this error.\n");
    for (const char* line : Contact) {
        PutText(fd, line);
        PutText(fd, "\n");
    }
    PutText(fd, "Address - ");
    // Two 16-bit halves in decimal: 0x12345 prints as 1:9029. Higher bits are dropped.
    PutNumber(fd, static_cast<unsigned>((rel >> 16) & 0xFFFF));
    PutText(fd, ":");
    PutNumber(fd, static_cast<unsigned>(rel & 0xFFFF));
    PutText(fd, "\n");
    PutText(fd, Cheers);
    PutText(fd, "\n");
    PutText(fd, SignOff);
    PutText(fd, "\n");
    return code;
}
